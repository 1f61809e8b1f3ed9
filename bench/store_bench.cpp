// The time the station database adds to a unit: a serial number taken (its
// own transaction), then the unit's record with what became of its number
// (the second), as a production run does them, N units in a row.
//   orvane_bench_store STORE N
// prints "store<TAB>engine<TAB>units<TAB>mean ms<TAB>median ms<TAB>95th ms".

#include "store/station_store.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::production;

// Status 2 means bad arguments or a store address that does not parse, 1 a store that failed to
// open or a unit that failed. The figures are printed only after the last unit, so a failed run
// leaves standard output empty.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvane_bench_store STORE N\n");
        return 2;
    }
    std::string error;
    store::Store_Address address;
    if (!store::Parse_Store(argv[1], address, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Text that is no number gives 0 from atoi; raising it to 1 keeps the division and the
    // indexing of the sorted times valid.
    const int units = std::max(1, std::atoi(argv[2]));
    store::Station_Store station(address, "bench");
    Store_Job job;
    job.Chip = "AT89S52";
    job.Serials = true;
    job.Field = {0x1FF0, 4, 1, 1, Serial_Format::Big_Endian};
    Store_Start start;
    // Opened before the first clock reading, so its cost is in no unit's time.
    if (!station.Open(job, start, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < units; ++i) {
        const auto began = std::chrono::steady_clock::now();
        std::uint64_t number = 0;
        Unit_Record record;
        record.Time = "2026-12-14T10:00:00+00:00";
        record.Port = "COM-1";
        record.Signature = "1E5206";
        record.Crc32 = "953366C3";
        record.Steps = "erase,blank,program,verify";
        record.Result = Unit_Result::Pass;
        record.Seconds = 14.2;
        // The order matters: Take supplies the number that Passed and the record's Serial need.
        // The comma sets Serial just before Keep, whose result alone decides the last test, and
        // the first failure skips the rest.
        if (!station.Serials().Take("COM-1", number, error) ||
            !station.Serials().Passed(number, error) ||
            !(record.Serial = std::to_string(number), station.Units().Keep(record, error))) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count());
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    // With 20 units the median is sorted[10], the upper of the two middle times, and the 95th is
    // sorted[19], the slowest; with one unit all three figures are that unit's time.
    std::printf("store\t%s\t%d\t%.3f\t%.3f\t%.3f\n",
                address.Kind == store::Store_Address::Engine::Sqlite ? "SQLite" : "PostgreSQL",
                units, sum / units, sorted[sorted.size() / 2],
                sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)]);
    return 0;
}
