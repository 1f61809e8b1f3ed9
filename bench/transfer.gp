# Time against image size for each chip operation at 38400 baud: the measured
# time as points, the wire's floor as a line of the same colour.
# Called by scripts/bench with data='...' and out='...'.
set terminal pngcairo size 900,560 font ",10"
set output out
set title "ORVANE chip operations at 38400 baud (simulated board on a pseudo-terminal)"
set xlabel "image size (KB)"
set ylabel "time (s)"
set xtics (2, 4, 8, 12)
set key top left
set grid
ops = "ERASE BLANK PROGRAM VERIFY READ AUTO"
plot for [i=1:6] data index (i-1) using 1:2 with points pt 7 ps 1.3 lc i title word(ops, i), \
     for [i=1:6] data index (i-1) using 1:3 with lines lw 1.5 dt 2 lc i notitle, \
     NaN with lines lw 1.5 dt 2 lc rgb "black" title "the wire's floor"
