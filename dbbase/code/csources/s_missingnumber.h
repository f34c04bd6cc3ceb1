// The base layer's number for a missing value: what a NULL double or float
// field reads as, and what a null position gives and takes. The library's
// public records carry the same number (OVEX_MISSING_NUMBER), which the base
// layer cannot include from above it. Not installed.
#pragma once

constexpr double S_MISSING_NUMBER = -99999.0;
