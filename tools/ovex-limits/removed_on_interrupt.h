// Files a run is still writing (a conversion's partial copy, a plot's
// temporary file) must not outlive an interruption: while one of these guards
// lives, SIGINT, SIGTERM or SIGHUP first removes its file (and the journal
// SQLite keeps beside it), then ends the process as the signal would have.
// A signal the tool was started with ignored stays ignored.
#pragma once

#include <string>

namespace ovextool {

class RemovedOnInterrupt {
  public:
    explicit RemovedOnInterrupt(const std::string& path);
    ~RemovedOnInterrupt();
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

  private:
    int slot_;  // -1 when every slot was taken (the file is then only removed on errors)
};

}  // namespace ovextool
