// orvane-cli-completion TEMPLATE OUTPUT: writes the bash completion of
// orvane-cli from its template (completion/orvane-cli.in). The build runs it;
// it is not installed.

#include "cli/cli_completion.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orvane-cli-completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << argv[1] << ": can't be read\n";
        return 1;
    }
    std::string script, error;
    if (!orvane::cli::Bash_Completion(text.str(), script, error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << script;
    if (!out.flush()) {
        std::cerr << argv[2] << ": can't be written\n";
        return 1;
    }
    return 0;
}
