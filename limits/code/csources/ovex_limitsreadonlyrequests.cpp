// The request facade: checks that a database is open, runs one engine per
// request, and turns every failure into a status after reporting it once.
#include "ovex_limitsreadonlyrequests.h"

#include <memory>

#include "ovex_examsarray.h"
#include "ovex_limitsaccess.h"
#include "ovex_limitsaccess_internal.h"
#include "s_connectionmanager.h"
#include "s_databaseconnection.h"
#include "s_eventmanager.h"
#include "s_spaceexception.h"

// The managers that a facade and all its copies share, with the number of
// facades that refer to them. The last one to go closes the database and
// destroys both, the connection manager before the event manager it borrows.
struct Ovex_LimitsReadOnlyRequests::SharedManagers {
    SharedManagers()
        : events(new S_EventManager()), connections(new S_ConnectionManager(events.get())) {}
    ~SharedManagers() {
        connections->Disconnect();
        connections.reset();
        events.reset();
    }

    std::unique_ptr<S_EventManager> events;
    std::unique_ptr<S_ConnectionManager> connections;
    long users = 1;
};

namespace {

// The engine refused the request's arguments without a reason to report: the
// request fails, with nothing reported. It carries that outcome through the
// private twins, whose signatures are fixed by the export list.
struct EngineDeclined {};

stOvexStatus ToOvexStatus(stNib4Status status) {
    switch (status) {
        case NIB4_OK:
            return OVEX_OK;
        case NIB4_WARNING:
            return OVEX_WARNING;
        default:
            return OVEX_ERROR;
    }
}

// The checks and failure handling that every public request shares. twin runs
// the request; it throws S_SpaceException or EngineDeclined on failure, or
// std::bad_alloc when memory runs out while its failure record is made or
// copied. No exception reaches the host.
template <class Twin>
stOvexStatus RunRequest(S_ConnectionManager& connections, S_EventManager& events, Twin twin) {
    try {
        if (!connections.IsConnected()) {
            throw S_SpaceException(__FILE__, __LINE__, "No connection to database", false);
        }
        twin();
    } catch (const S_SpaceException& failure) {
        events.ReportException(failure);
        return ToOvexStatus(failure.GetStatus());
    } catch (const EngineDeclined&) {
        return OVEX_ERROR;
    } catch (...) {
        // Reported as any other unexpected failure when its record can still
        // be made; the request fails either way.
        try {
            events.ReportException(S_SpaceException(
                __FILE__, __LINE__, "Unhandled exception caught in wrapper", false));
        } catch (...) {
        }
        return OVEX_ERROR;
    }
    return OVEX_OK;
}

// Every statement of one request reads the same state of the database: the
// connection's request bracket (one read transaction on SQLite files) opens
// before the engine runs and closes on every way out, failures included, so
// that no lock on the file outlives the request. An operation that runs one
// query says so, and SQLite reads that query as a transaction of its own.
class RequestSnapshot {
  public:
    RequestSnapshot(const S_DatabaseConnection& database, ado::RequestStatements statements)
        : connection_(database.GetConnection()) {
        try {
            connection_->BeginRequest(statements);
        } catch (const com::_com_error& error) {
            S_DatabaseConnection::ThrowComError(__FILE__, __LINE__, "Reading the database", error);
        }
    }
    ~RequestSnapshot() { connection_->EndRequest(); }
    RequestSnapshot(const RequestSnapshot&) = delete;
    RequestSnapshot& operator=(const RequestSnapshot&) = delete;

  private:
    ado::_ConnectionPtr connection_;
};

// Runs one engine operation on a fresh engine built on the open database,
// which RunRequest has checked is there. A failure record passes on as a copy;
// any other exception is replaced by one. An engine result of OVEX_ERROR
// becomes the failure it carries, or EngineDeclined when it carries none.
template <class Operation>
void RunOnEngine(S_ConnectionManager& connections, Operation operation,
                 ado::RequestStatements statements = ado::RequestStatements::kSeveral) {
    ovex_limits::EngineResult result;
    try {
        const S_DatabaseConnection& database = *connections.GetDatabaseConnection();
        const RequestSnapshot snapshot(database, statements);
        Ovex_LimitsAccess engine(database);
        result = operation(engine);
    } catch (const S_SpaceException& failure) {
        throw S_SpaceException(failure);
    } catch (...) {
        throw S_SpaceException(__FILE__, __LINE__, "Unhandled exception caught in wrapper", false);
    }
    if (result.status != OVEX_ERROR) return;
    if (result.failure) throw S_SpaceException(*result.failure);
    throw EngineDeclined();
}

void RequireOutputs(stOvexExams** exams, int* count) {
    if (exams == nullptr || count == nullptr) {
        throw S_SpaceException(__FILE__, __LINE__,
                               "No place given for the extracted masks or their count", false);
    }
}

// Runs an extraction (given a flag to set once the engine starts) and resets
// the outputs when it fails before the engine ran: the request's snapshot
// could not begin (a file replaced by one that no longer opens) or memory ran
// out. The engine resets them itself on its own failures past its checks of
// the arguments, and leaves them as they were when it refuses an argument.
template <class Extraction>
void ResetOutputsIfEngineNeverRan(stOvexExams** exams, int* count, Extraction extraction) {
    bool engineRan = false;
    try {
        extraction(engineRan);
    } catch (...) {
        if (!engineRan) {
            *exams = nullptr;
            *count = 0;
        }
        throw;
    }
}

// An extraction that completed reports whether it found anything.
stOvexStatus ExtractionStatus(stOvexStatus requestStatus, const int* count) {
    if (requestStatus != OVEX_OK) return requestStatus;
    return *count < 1 ? OVEX_WARNING : OVEX_OK;
}

}  // namespace

Ovex_LimitsReadOnlyRequests::Ovex_LimitsReadOnlyRequests()
    : connectionManager(nullptr), eventManager(nullptr), shared(new SharedManagers()) {
    connectionManager = shared->connections.get();
    eventManager = shared->events.get();
}

Ovex_LimitsReadOnlyRequests::Ovex_LimitsReadOnlyRequests(const Ovex_LimitsReadOnlyRequests& other)
    : connectionManager(other.connectionManager),
      eventManager(other.eventManager),
      shared(other.shared) {
    ++shared->users;
}

Ovex_LimitsReadOnlyRequests& Ovex_LimitsReadOnlyRequests::operator=(
    const Ovex_LimitsReadOnlyRequests& other) {
    if (shared != other.shared) {
        ++other.shared->users;
        SharedManagers* released = shared;
        shared = other.shared;
        connectionManager = other.connectionManager;
        eventManager = other.eventManager;
        if (--released->users == 0) delete released;
    }
    return *this;
}

Ovex_LimitsReadOnlyRequests::~Ovex_LimitsReadOnlyRequests() {
    if (--shared->users == 0) delete shared;
}

stOvexStatus Ovex_LimitsReadOnlyRequests::openConnectionToOvexLimitsDb(const char* fileName) {
    return convertStNib4Status(connectionManager->Connect(fileName, true));
}

stOvexStatus Ovex_LimitsReadOnlyRequests::closeConnectionToOvexLimitsDb() {
    return convertStNib4Status(connectionManager->Disconnect());
}

stOvexStatus Ovex_LimitsReadOnlyRequests::convertStNib4Status(stNib4Status status) {
    return ToOvexStatus(status);
}

stOvexStatus Ovex_LimitsReadOnlyRequests::CalulationOvexLimitByLatitude(const double& latitude,
                                                                        double& limit) {
    return RunRequest(*connectionManager, *eventManager,
                      [&] { private_CalulationOvexLimitByLatitude(latitude, limit); });
}

stOvexStatus Ovex_LimitsReadOnlyRequests::Extract_Limits(
    stOvexLinkDirectType direction, stOvexServCode service, const double& frequency,
    const double& bandwidth, const std::uint32_t& date, stOvexExams** exams, int* count) {
    const stOvexStatus status = RunRequest(*connectionManager, *eventManager, [&] {
        private_Extract_Limits(direction, service, frequency, bandwidth, date, exams, count);
    });
    return ExtractionStatus(status, count);
}

stOvexStatus Ovex_LimitsReadOnlyRequests::Extract_Limits_By_Examination(
    stOvexExamCode exam, stOvexLinkDirectType direction, stOvexServCode service,
    const double& frequency, const double& bandwidth, const double& selection,
    const std::uint32_t& date, stOvexExams** exams, int* count) {
    const stOvexStatus status = RunRequest(*connectionManager, *eventManager, [&] {
        private_Extract_Limits_By_Examination(exam, direction, service, frequency, bandwidth,
                                              selection, date, exams, count);
    });
    return ExtractionStatus(status, count);
}

stOvexStatus Ovex_LimitsReadOnlyRequests::GetServiceCodeFromClassOfStation(
    stOvexStnCls stationClass, stOvexServCode& serviceCode) {
    return RunRequest(*connectionManager, *eventManager,
                      [&] { private_GetServiceCodeFromClassOfStation(stationClass, serviceCode); });
}

void Ovex_LimitsReadOnlyRequests::EmptyStOvexExams(stOvexExams* exams, int count) {
    ovex_limits::ReleaseExams(exams, count);
}

void Ovex_LimitsReadOnlyRequests::private_CalulationOvexLimitByLatitude(const double& latitude,
                                                                        double& limit) {
    RunOnEngine(
        *connectionManager,
        [&](Ovex_LimitsAccess& engine) {
            return Ovex_LimitsAccessInternal::CalulationOvexLimitByLatitude(engine, latitude,
                                                                            limit);
        },
        ado::RequestStatements::kOne);
}

void Ovex_LimitsReadOnlyRequests::private_Extract_Limits(
    stOvexLinkDirectType direction, stOvexServCode service, const double& frequency,
    const double& bandwidth, const std::uint32_t& date, stOvexExams** exams, int* count) {
    RequireOutputs(exams, count);
    ResetOutputsIfEngineNeverRan(exams, count, [&](bool& engineRan) {
        RunOnEngine(*connectionManager, [&](Ovex_LimitsAccess& engine) {
            engineRan = true;
            return Ovex_LimitsAccessInternal::Extract_Limits(engine, direction, service, frequency,
                                                             bandwidth, date, exams, count);
        });
    });
}

void Ovex_LimitsReadOnlyRequests::private_Extract_Limits_By_Examination(
    stOvexExamCode exam, stOvexLinkDirectType direction, stOvexServCode service,
    const double& frequency, const double& bandwidth, const double& selection,
    const std::uint32_t& date, stOvexExams** exams, int* count) {
    RequireOutputs(exams, count);
    ResetOutputsIfEngineNeverRan(exams, count, [&](bool& engineRan) {
        RunOnEngine(*connectionManager, [&](Ovex_LimitsAccess& engine) {
            engineRan = true;
            return Ovex_LimitsAccessInternal::Extract_Limits_By_Examination(
                engine, exam, direction, service, frequency, bandwidth, selection, date, exams,
                count);
        });
    });
}

void Ovex_LimitsReadOnlyRequests::private_GetServiceCodeFromClassOfStation(
    stOvexStnCls stationClass, stOvexServCode& serviceCode) {
    RunOnEngine(
        *connectionManager,
        [&](Ovex_LimitsAccess& engine) {
            return Ovex_LimitsAccessInternal::GetServiceCodeFromClassOfStation(engine, stationClass,
                                                                               serviceCode);
        },
        ado::RequestStatements::kOne);
}
