// Opening and closing the one database of a connection manager, with every
// failure reported once and turned into a status.
#include "s_connectionmanager.h"

#include <sstream>

S_ConnectionManager::S_ConnectionManager(S_EventManager* eventManager)
    : databaseConnection(nullptr), eventManager(eventManager) {}

S_ConnectionManager::~S_ConnectionManager() { Disconnect(); }

stNib4Status S_ConnectionManager::Connect(const char* path, bool readOnly) {
    Disconnect();
    try {
        CreateDatabaseConnection(path, readOnly);
        return NIB4_OK;
    } catch (const S_SpaceException& failure) {
        Report(failure);
        return failure.GetStatus();
    } catch (...) {
        // Only reached when memory runs out while the failure's text is built.
        const S_SpaceException failure(__FILE__, __LINE__, "PANIC: Unhandled exception", false);
        Report(failure);
        return failure.GetStatus();
    }
}

stNib4Status S_ConnectionManager::Disconnect() {
    // Closing cannot fail: the connection's destructor ends its transactions
    // and closes the database without letting an error out.
    delete databaseConnection;
    databaseConnection = nullptr;
    return NIB4_OK;
}

bool S_ConnectionManager::IsConnected() const { return databaseConnection != nullptr; }

S_DatabaseConnection* S_ConnectionManager::GetDatabaseConnection() const {
    return databaseConnection;
}

void S_ConnectionManager::CreateDatabaseConnection(const char* path, bool readOnly) {
    try {
        databaseConnection = new S_DatabaseConnection(path, readOnly);
    } catch (const S_SpaceException&) {
        throw;
    } catch (...) {
        std::ostringstream message;
        message << "Connection to database '" << (path ? path : "") << "' failed";
        throw S_SpaceException(__FILE__, __LINE__, message.str(), false);
    }
}

void S_ConnectionManager::Report(const S_SpaceException& failure) {
    if (eventManager != nullptr) eventManager->ReportException(failure);
}
