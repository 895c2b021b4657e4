/*
 * Answers four GET paths of an httplib server with plain-text bodies: the current address,
 * updates, the host list, and a control path that changes the address. Updates and the host list
 * are checked against the one DemoAccount. The reported address can change while the server runs,
 * from set-ip or from SetAddress on another thread. A single mutex guards that address and the log
 * stream.
 */
#include "standin_service.h"

#include <algorithm>
#include <utility>

namespace {

// Every answer uses this type; only a set-ip call without ip gets a non-200 status.
const char* const kPlainText = "text/plain";

// Rejections the client must read as failures: none of them holds the success mark "OK".
const char* const kBadLogin = "badauth";
const char* const kUnknownHost = "nohost";
const char* const kServiceFailure = "dnserr";

} // namespace

// log is held by reference, so the stream must outlive the service.
StandinService::StandinService(DemoAccount account, std::string address, bool failUpdates,
                               std::ostream& log)
    : account_(std::move(account)), failUpdates_(failUpdates), log_(log),
      address_(std::move(address))
{
}

void StandinService::MountOn(httplib::Server& server)
{
    // Every handler captures this, so the service must outlive the server's serving.
    server.Get("/ip.php",
               [this](const httplib::Request&, httplib::Response& res) { AnswerAddress(res); });
    server.Get("/update.php", [this](const httplib::Request& req, httplib::Response& res) {
        AnswerUpdate(req, res);
    });
    server.Get("/userhosts.php", [this](const httplib::Request& req, httplib::Response& res) {
        AnswerHostList(req, res);
    });
    server.Get("/set-ip", [this](const httplib::Request& req, httplib::Response& res) {
        AnswerSetAddress(req, res);
    });
}

void StandinService::SetAddress(const std::string& address)
{
    {
        // The lock is released before Log, which takes the same non-recursive mutex and would
        // deadlock here.
        std::lock_guard lock(mutex_);
        address_ = address;
    }
    Log("address now " + address);
}

std::string StandinService::Address() const
{
    std::lock_guard lock(mutex_);
    return address_;
}

void StandinService::AnswerAddress(httplib::Response& response) const
{
    response.set_content(Address(), kPlainText);
}

// The checks run in order: login, then host, then the failure flag. A wrong password with an
// unknown host gets kBadLogin, and failUpdates only affects valid requests.
void StandinService::AnswerUpdate(const httplib::Request& request, httplib::Response& response)
{
    const std::string host = request.get_param_value("host");
    if (!IsDemoLogin(request)) {
        Log("update refused: wrong login");
        response.set_content(kBadLogin, kPlainText);
    } else if (!IsDemoHost(host)) {
        Log("update refused: unknown host \"" + host + "\"");
        response.set_content(kUnknownHost, kPlainText);
    } else if (failUpdates_) {
        Log("update failed on purpose: " + host);
        response.set_content(kServiceFailure, kPlainText);
    } else {
        Log("update " + host + " -> " + Address());
        response.set_content("OK", kPlainText);
    }
}

void StandinService::AnswerHostList(const httplib::Request& request, httplib::Response& response)
{
    if (!IsDemoLogin(request)) {
        Log("host list refused: wrong login");
        // Shorter than five characters: the client reads it as "no hosts".
        response.set_content("", kPlainText);
        return;
    }
    // The client skips the first two lines of the answer.
    std::string body = "Tolvex<br>Hosts<br>";
    for (const std::string& host : account_.hosts)
        body += host + "<br>";
    Log("host list sent to " + account_.user);
    response.set_content(body, kPlainText);
}

void StandinService::AnswerSetAddress(const httplib::Request& request, httplib::Response& response)
{
    // "ip=" with no value passes this check and sets an empty address.
    if (!request.has_param("ip")) {
        response.status = 400;
        response.set_content("missing ip", kPlainText);
        return;
    }
    SetAddress(request.get_param_value("ip"));
    // The address is read again, so a change from stdin in between shows here.
    response.set_content(Address(), kPlainText);
}

bool StandinService::IsDemoLogin(const httplib::Request& request) const
{
    // An absent parameter reads as an empty string, so with the default account a request without
    // credentials fails.
    return request.get_param_value("user") == account_.user &&
           request.get_param_value("password") == account_.password;
}

bool StandinService::IsDemoHost(const std::string& host) const
{
    // Exact, case-sensitive match against the account's hosts.
    return std::find(account_.hosts.begin(), account_.hosts.end(), host) != account_.hosts.end();
}

void StandinService::Log(const std::string& line)
{
    // Sharing the address mutex keeps lines from concurrent handlers whole, but each log write
    // also holds off address reads.
    std::lock_guard lock(mutex_);
    log_ << line << std::endl;
}
