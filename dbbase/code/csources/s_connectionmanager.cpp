// Opening and closing the one database of a connection manager, with every
// failure reported once and turned into a status.
#include "s_connectionmanager.h"

#include <sstream>

S_ConnectionManager::S_ConnectionManager(S_EventManager* eventManager)
    : databaseConnection(nullptr), eventManager(eventManager) {}

S_ConnectionManager::~S_ConnectionManager() { Disconnect(); }

stNib4Status S_ConnectionManager::Connect(const char* path, bool readOnly) {
    // A failure while closing has already been reported by Disconnect itself.
    Disconnect();
    try {
        CreateDatabaseConnection(path, readOnly);
        CheckConnection();
        return NIB4_OK;
    } catch (const S_SpaceException& failure) {
        Report(failure);
        return failure.GetStatus();
    } catch (...) {
        const S_SpaceException failure(__FILE__, __LINE__, "PANIC: Unhandled exception", false);
        Report(failure);
        return failure.GetStatus();
    }
}

stNib4Status S_ConnectionManager::Disconnect() {
    try {
        if (IsConnected()) ReleaseDatabaseConnection();
    } catch (const S_SpaceException& failure) {
        Report(failure);
        return failure.GetStatus();
    }
    return NIB4_OK;
}

bool S_ConnectionManager::IsConnected() const { return databaseConnection != nullptr; }

S_DatabaseConnection* S_ConnectionManager::GetDatabaseConnection() const {
    return databaseConnection;
}

void S_ConnectionManager::CreateDatabaseConnection(const char* path, bool readOnly) {
    try {
        databaseConnection = new S_DatabaseConnection(path, readOnly);
    } catch (const S_SpaceException& failure) {
        throw S_SpaceException(failure);
    } catch (...) {
        if (databaseConnection != nullptr) {
            try {
                delete databaseConnection;
            } catch (...) {
            }
            databaseConnection = nullptr;
        }
        std::ostringstream message;
        message << "Connection to database '" << (path ? path : "") << "' failed";
        throw S_SpaceException(__FILE__, __LINE__, message.str(), false);
    }
}

void S_ConnectionManager::CheckConnection() {
    try {
        if (!IsConnected()) {
            throw S_SpaceException(__FILE__, __LINE__, "No connection to database", false);
        }
    } catch (const S_SpaceException& failure) {
        throw S_SpaceException(failure);
    } catch (...) {
        throw S_SpaceException(__FILE__, __LINE__, "PANIC: Unexpected program flow", false);
    }
}

void S_ConnectionManager::ReleaseDatabaseConnection() {
    if (!IsConnected()) return;
    // Forget the connection first, so that it is gone even if destroying it fails.
    S_DatabaseConnection* released = databaseConnection;
    databaseConnection = nullptr;
    try {
        delete released;
    } catch (const S_SpaceException& failure) {
        throw S_SpaceException(failure);
    } catch (...) {
        throw S_SpaceException(__FILE__, __LINE__, "PANIC: Unexpected program flow", false);
    }
}

void S_ConnectionManager::Report(const S_SpaceException& failure) {
    if (eventManager != nullptr) eventManager->ReportException(failure);
}
