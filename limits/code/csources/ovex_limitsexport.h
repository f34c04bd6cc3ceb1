// Marks the classes that a host application calls. The library is built with
// hidden visibility, so only what carries OVEX_LIMITS_API leaves the shared
// object: the request facade and the limits engine, their members and their
// virtual tables.
#ifndef OVEX_LIMITSEXPORT_H
#define OVEX_LIMITSEXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define OVEX_LIMITS_API __attribute__((visibility("default")))
#else
#define OVEX_LIMITS_API
#endif

#endif  // OVEX_LIMITSEXPORT_H
