// Synthetic limits databases for the benchmarks: the sample database's schema
// and indexes, filled with a given number of masks of about ten steps each.
//
// Every database, whatever its size, holds the same ten probe masks (FSS
// downlink, 10.7-11.7 GHz, seven time masks and three special-case masks) and
// the latitude bands of mask 75, so a probe request returns the same records
// from every size and the cost of one request can be compared across sizes.
// The other masks are spread over the satellite bands of every service and
// link direction; those that overlap the probe request's range are either of
// another service or direction, or expired before the probe day, so they are
// scanned but never returned.
#pragma once

#include <cstdint>
#include <string>

namespace ovex_bench {

// The probe request that returns exactly the probe masks.
struct ProbeRequest {
    static constexpr double kFrequency = 10950.0;  // MHz
    static constexpr double kBandwidth = 36.0e6;   // Hz
    static constexpr std::uint32_t kDay = 20240115;
    static constexpr int kMaskCount = 10;
    static constexpr double kLatitude = 60.0;  // inside a band of mask 75
    static constexpr const char* kStationClass = "EC";
    // The varied request: the probe's with the i-th frequency of a sweep
    // over 3 to 30 GHz (steps of 7919 MHz modulo 27 GHz), so that each
    // extraction sends SQL texts that differ from the last one's in their values.
    static double SweepFrequency(int i) { return 3000.0 + (i * 7919 % 27000); }
};

// Writes a database of maskCount masks (at least ProbeRequest::kMaskCount) to
// path, replacing any file there, with the tables and indexes that
// schemaSqlPath creates. Deterministic for a given maskCount. Throws
// std::runtime_error with the SQLite message on any failure.
void WriteLimitsDatabase(const std::string& schemaSqlPath, const std::string& path, int maskCount);

}  // namespace ovex_bench
