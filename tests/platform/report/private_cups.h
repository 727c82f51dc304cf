// A print server of the test's own: cupsd with its configuration, spool, logs and
// socket in a temporary directory, and one CUPS-PDF queue writing its PDF files
// there. The process's print clients talk to it through CUPS_SERVER while it runs.
// The system's print server and its queues are never touched.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class PrivateCups {
public:
    PrivateCups() = default;
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;
    ~PrivateCups()
    {
        Stop();
        RestoreClient();
    }

    // Starts the server with the queue and waits until it answers. False with the
    // reason when it cannot be had here (not root, not installed, does not start).
    bool Start(std::string* why);
    // Ends the server (also when it is not answering) and removes its files;
    // CUPS_SERVER keeps pointing at its socket, where nothing answers any more.
    void Stop();
    // Puts CUPS_SERVER back as it was before Start.
    void RestoreClient();
    bool Running() const { return pid_ > 0; }

    const std::string& Queue() const { return queue_; }
    const std::string& Socket() const { return socket_; }
    // The queue's output files, sorted.
    std::vector<std::string> PdfFiles() const;
    // The documents of the jobs the server took, as they were submitted, sorted.
    std::vector<std::string> JobDocuments() const;
    // The queue's jobs in any state, and how many of them have completed.
    int JobCount() const;
    int CompletedJobCount() const;
    // The queue refuses new jobs from now on; false with the tool's output.
    bool RejectJobs(std::string* why);
    // The server's log, for a failure message.
    std::string ErrorLog() const;

private:
    std::string dir_;
    std::string socket_;
    std::string queue_;
    std::string backendConfig_; // the CUPS-PDF backend reads it from a fixed place
    std::string oldServer_;
    bool hadServer_ = false;
    bool serverSet_ = false;
    pid_t pid_ = -1;
};

// Checks condition every few milliseconds until it holds (true) or boundMs pass (false).
bool WaitFor(const std::function<bool()>& condition, int boundMs);
