// Writes one synthetic limits database for the benchmarks.
//
//   make_bench_limits_db SCHEMA.sql OUT.sqlite MASK_COUNT
#include <cstdlib>
#include <exception>
#include <iostream>

#include "limits_db_generator.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_bench_limits_db SCHEMA.sql OUT.sqlite MASK_COUNT\n";
        return 2;
    }
    try {
        ovex_bench::WriteLimitsDatabase(argv[1], argv[2], std::atoi(argv[3]));
    } catch (const std::exception& e) {
        std::cerr << "make_bench_limits_db: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
