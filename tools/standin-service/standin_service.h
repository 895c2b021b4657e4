#pragma once

#include <httplib.h>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// The one account the stand-in knows: enough to log in, pick a host and send updates.
struct DemoAccount
{
    std::string user = "demo";
    std::string password = "demo-passwort";
    std::vector<std::string> hosts = {"heim.tolvex.example", "buero.tolvex.example"};
};

// Answers the three service requests the client sends, for trying the program out and for
// end-to-end tests. It holds the address it reports and logs each update it accepts to `log`.
class StandinService
{
public:
    StandinService(DemoAccount account, std::string address, bool failUpdates, std::ostream& log);

    // Registers the service's paths; every other path stays unanswered, so the server gives 404.
    void MountOn(httplib::Server& server);

    void SetAddress(const std::string& address);
    std::string Address() const;
    const DemoAccount& Account() const { return account_; }

private:
    void AnswerAddress(httplib::Response& response) const;
    void AnswerUpdate(const httplib::Request& request, httplib::Response& response);
    void AnswerHostList(const httplib::Request& request, httplib::Response& response);
    void AnswerSetAddress(const httplib::Request& request, httplib::Response& response);

    bool IsDemoLogin(const httplib::Request& request) const;
    bool IsDemoHost(const std::string& host) const;
    void Log(const std::string& line);

    const DemoAccount account_;
    const bool failUpdates_;
    std::ostream& log_;
    // The server answers on a pool of threads, and stdin may change the address meanwhile.
    mutable std::mutex mutex_;
    std::string address_;
};
