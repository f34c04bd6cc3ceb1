// Owns the one open database of its user: opens it by path, closes it, says
// whether one is open and lends it out. Its Connect and Disconnect are a
// reporting layer: every failure is handed once to the event manager and comes
// back as a status, never as an exception.
#pragma once

#include "s_databaseconnection.h"
#include "s_eventmanager.h"
#include "s_spaceexception.h"

class S_ConnectionManager {
  public:
    // Nothing open. eventManager is borrowed and must outlive the manager.
    explicit S_ConnectionManager(S_EventManager* eventManager);
    S_ConnectionManager(const S_ConnectionManager&) = delete;
    S_ConnectionManager& operator=(const S_ConnectionManager&) = delete;
    // Closes an open database (Disconnect); its status is ignored.
    virtual ~S_ConnectionManager();

    // Closes whatever is open, then opens the database at path. NIB4_OK on
    // success; otherwise the status of the failure that ended it, which has been
    // reported, and nothing is open. Never throws a failure record.
    stNib4Status Connect(const char* path, bool readOnly);
    // Closes the open database, if any. Always NIB4_OK: closing cannot fail.
    stNib4Status Disconnect();
    // A connection object is held (the manager never probes the database itself).
    bool IsConnected() const;
    // The open connection, borrowed: valid until the next Connect or Disconnect or
    // the manager's end; never delete it. Null when nothing is open.
    S_DatabaseConnection* GetDatabaseConnection() const;

  private:
    // Only throws S_SpaceException, which Connect reports.
    void CreateDatabaseConnection(const char* path, bool readOnly);
    void Report(const S_SpaceException& failure);

    S_DatabaseConnection* databaseConnection;
    S_EventManager* eventManager;
};
