// The request facade: what a host application uses. It opens a limits
// database by file name (always for reading only), answers the four requests
// against it, takes back the arrays the extractions hand out, and closes.
//
// No failure leaves a public operation as an exception: each is reported once
// to the event-handler library and comes back as OVEX_ERROR.
//
// Consistency: each request reads one state of the database, whatever other
// processes write meanwhile; on ".sqlite" and ".mdf" files one read
// transaction, held for the request only, so that writers are kept out no
// longer than a request lasts. A file replaced or copied over since the last
// request is read afresh by the next one.
//
// Copies share: a facade made by copying or assignment refers to the same
// connection manager and event manager as its source, so opening or closing
// through one is seen through the other. The managers are destroyed, and the
// database closed, when the last facade that refers to them goes. A facade
// and its copies are used from one thread at a time.
//
// Threads: the library starts none. Facades with databases of their own may
// be used from different threads at once; what they share is process-wide
// and locked inside: the loaded event-handler library (loaded when the first
// facade is made, so that a failure for want of descriptors is still
// reported) and the cache of the Jet files read (".mdb", ".accdb": catalogs
// and imported tables of unchanged files, at most 256 MiB).
//
// Child processes: opening a Jet file, or a query that needs a table not
// read yet, may start a reader process for the file, which lives until the
// database is closed. The library waits only for its own readers, never for
// any child, and needs no SIGCHLD handler. A host that waits for any child or
// ignores SIGCHLD may take a reader's exit status: the request then fails,
// reported as a reader that ended in a way that cannot be told.
//
// Fork: a child may go on using a Jet database it inherited (it starts a
// reader of its own) or close it; neither disturbs the parent. A ".sqlite" or
// ".mdf" database opened before the fork must not be used in the child, only
// closed. A host that forks while another thread is inside the library lets
// the child only exec or _exit.
#ifndef OVEX_LIMITSREADONLYREQUESTS_H
#define OVEX_LIMITSREADONLYREQUESTS_H

#include <cstdint>

#include "ovex_limitsexport.h"
#include "ovex_limitstypes.h"

class S_ConnectionManager;
class S_EventManager;

// The base layer's status: 0 done, 1 warning, -1 error.
enum stNib4Status : std::int32_t;

class OVEX_LIMITS_API Ovex_LimitsReadOnlyRequests {
  public:
    // No database is open.
    Ovex_LimitsReadOnlyRequests();
    Ovex_LimitsReadOnlyRequests(const Ovex_LimitsReadOnlyRequests& other);
    // Shares other's managers; the ones this facade referred to are released
    // (and destroyed, closing their database, if no other facade refers to them).
    Ovex_LimitsReadOnlyRequests& operator=(const Ovex_LimitsReadOnlyRequests& other);
    virtual ~Ovex_LimitsReadOnlyRequests();

    // Closes any open database, then opens fileName for reading: ".mdb",
    // ".accdb" and ".mdf" files (case ignored), and ".sqlite" files. OVEX_OK
    // when open; OVEX_ERROR, reported, with nothing open otherwise.
    stOvexStatus openConnectionToOvexLimitsDb(const char* fileName);
    // OVEX_OK, also when nothing was open.
    stOvexStatus closeConnectionToOvexLimitsDb();
    // 0 gives OVEX_OK, 1 OVEX_WARNING, anything else OVEX_ERROR.
    stOvexStatus convertStNib4Status(stNib4Status status);

    // The four requests. Each has the arguments and outputs of the engine
    // operation of the same name (ovex_limitsaccess.h) and returns:
    //   OVEX_ERROR, reported as "No connection to database", when no database
    //     is open; no output is touched;
    //   OVEX_ERROR, reported once, when a failure is raised on the way, and
    //     when the engine's query failed (the data-access error text, with the
    //     operation's name as context);
    //   OVEX_ERROR, not reported, when the engine refused a direction, service
    //     or examination outside its values; reported when it refused a date
    //     whose year has more than four digits;
    //   for the extractions: OVEX_OK when at least one mask was returned,
    //     OVEX_WARNING when none (*exams null, *count 0); a null exams or
    //     count gives OVEX_ERROR, reported;
    //   for the other two: OVEX_OK.
    stOvexStatus CalulationOvexLimitByLatitude(const double& latitude, double& limit);
    stOvexStatus Extract_Limits(stOvexLinkDirectType direction, stOvexServCode service,
                                const double& frequency, const double& bandwidth,
                                const std::uint32_t& date, stOvexExams** exams, int* count);
    stOvexStatus Extract_Limits_By_Examination(stOvexExamCode exam, stOvexLinkDirectType direction,
                                               stOvexServCode service, const double& frequency,
                                               const double& bandwidth, const double& selection,
                                               const std::uint32_t& date, stOvexExams** exams,
                                               int* count);
    stOvexStatus GetServiceCodeFromClassOfStation(stOvexStnCls stationClass,
                                                  stOvexServCode& serviceCode);

    // Releases what an extraction returned: the steps array of each of the
    // first count records, then the array. With count 0 or less only the
    // array is released. Needs no open database; a null exams does nothing.
    void EmptyStOvexExams(stOvexExams* exams, int count);

  private:
    // Run the engine operation of the same name on a fresh engine. A failure
    // leaves as S_SpaceException; any other exception is replaced by one.
    void private_CalulationOvexLimitByLatitude(const double& latitude, double& limit);
    void private_Extract_Limits(stOvexLinkDirectType direction, stOvexServCode service,
                                const double& frequency, const double& bandwidth,
                                const std::uint32_t& date, stOvexExams** exams, int* count);
    void private_Extract_Limits_By_Examination(stOvexExamCode exam, stOvexLinkDirectType direction,
                                               stOvexServCode service, const double& frequency,
                                               const double& bandwidth, const double& selection,
                                               const std::uint32_t& date, stOvexExams** exams,
                                               int* count);
    void private_GetServiceCodeFromClassOfStation(stOvexStnCls stationClass,
                                                  stOvexServCode& serviceCode);

    struct SharedManagers;

    S_ConnectionManager* connectionManager;  // shared with copies
    S_EventManager* eventManager;            // shared with copies; lent to connectionManager
    SharedManagers* shared;                  // owns both managers; counts the facades using them
};

#endif  // OVEX_LIMITSREADONLYREQUESTS_H
