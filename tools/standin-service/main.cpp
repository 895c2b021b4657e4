// tolvex-standin: a stand-in for the Tolvex service on 127.0.0.1, for trying the client out
// and for end-to-end tests. The first line it prints is its base address; scripts read the
// port from it.

#include "standin_service.h"

#include <charconv>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>

namespace {

const char* const kLoopback = "127.0.0.1";
const char* const kStartAddress = "203.0.113.7";
const int kDefaultPort = 8080;

struct Options
{
    int port = kDefaultPort;
    bool failUpdates = false;
    bool help = false;
};

void PrintUsage(std::ostream& out)
{
    out << "usage: tolvex-standin [--port N] [--fail-updates]\n"
           "  --port N         listen on 127.0.0.1:N (default 8080; 0 picks a free port)\n"
           "  --fail-updates   answer every update of the demo account with a failure\n"
           "While it runs, a line on stdin or GET /set-ip?ip=ADDRESS changes the reported "
           "address.\n";
}

std::optional<int> ParsePort(std::string_view text)
{
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

// Returns no options when the command line is not understood; the reason is already printed.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--fail-updates") {
            options.failUpdates = true;
        } else if (arg == "--port") {
            const auto port = i + 1 < argc ? ParsePort(argv[++i]) : std::nullopt;
            if (!port) {
                std::cerr << "tolvex-standin: --port needs a number from 0 to 65535\n";
                return std::nullopt;
            }
            options.port = *port;
        } else {
            std::cerr << "tolvex-standin: unknown argument: " << arg << '\n';
            PrintUsage(std::cerr);
            return std::nullopt;
        }
    }
    return options;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Each non-empty line typed on stdin becomes the reported address. At end of input (as when
// started in the background) the service simply keeps its address.
void FollowAddressesOnStdin(StandinService& service)
{
    std::thread([&service] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::string address = Trimmed(line);
            if (!address.empty())
                service.SetAddress(address);
        }
    }).detach();
}

void PrintFacts(const StandinService& service, int port)
{
    const DemoAccount& account = service.Account();
    std::string hosts;
    for (const std::string& host : account.hosts)
        hosts += (hosts.empty() ? "" : ", ") + host;

    std::cout << "http://" << kLoopback << ':' << port << '\n'
              << "account: user \"" << account.user << "\", password \"" << account.password
              << "\"\n"
              << "hosts: " << hosts << '\n'
              << "address: " << service.Address() << '\n'
              << "change it: type a new address here, or GET /set-ip?ip=ADDRESS" << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options)
        return 2;
    if (options->help) {
        PrintUsage(std::cout);
        return EXIT_SUCCESS;
    }

    StandinService service(DemoAccount{}, kStartAddress, options->failUpdates, std::cout);
    httplib::Server server;
    // The library's default shares the port (SO_REUSEPORT) with a stand-in that is still
    // running; a busy port must fail instead, so that nobody talks to the wrong instance.
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    service.MountOn(server);

    const int port = options->port == 0
                         ? server.bind_to_any_port(kLoopback)
                         : (server.bind_to_port(kLoopback, options->port) ? options->port : -1);
    if (port <= 0) {
        std::cerr << "tolvex-standin: cannot listen on " << kLoopback << ':' << options->port
                  << '\n';
        return EXIT_FAILURE;
    }

    PrintFacts(service, port);
    FollowAddressesOnStdin(service);
    return server.listen_after_bind() ? EXIT_SUCCESS : EXIT_FAILURE;
}
