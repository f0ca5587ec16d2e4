// libmodbus TCP server on 127.0.0.1 that serves a fixed Modbus map (the format of
// map_modbus_server.py) and answers every read of more than 125 registers or 2000 bits with
// exception 3, whatever its libmodbus version would do: a master that does not split its reads
// gets no values from it. Requests for another unit id get no reply.
//
//   chunk_limit_server <map file>
//
// Prints "ready port=<port>", then one line "request <function> <address> <quantity>" per request
// it answers; ends when stdin closes.
#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRegisters = 125;
constexpr int kMaxBits = 2000;
constexpr int kHeader = 7; // MBAP header; the unit id is its last byte

struct ModbusMap
{
    int unit = 1;
    std::map<std::string, std::vector<int>> areas{{"di", {}}, {"co", {}}, {"ir", {}}, {"hr", {}}};
};

bool readMap(const char *path, ModbusMap &map)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name))
            continue;
        if (name == "unit") {
            words >> map.unit;
            continue;
        }
        auto area = map.areas.find(name);
        if (area == map.areas.end())
            return false;
        for (int v; words >> v;)
            area->second.push_back(v);
    }
    return bool(in.eof());
}

} // namespace

int main(int argc, char **argv)
{
    ModbusMap map;
    if (argc != 2 || !readMap(argv[1], map)) {
        std::fprintf(stderr, "usage: chunk_limit_server <map file>\n");
        return 2;
    }
    const std::vector<int> &di = map.areas["di"], &co = map.areas["co"], &ir = map.areas["ir"],
                           &hr = map.areas["hr"];
    modbus_mapping_t *mapping = modbus_mapping_new(int(co.size()), int(di.size()), int(hr.size()), int(ir.size()));
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", 0);
    if (!mapping || !ctx)
        return 1;
    for (size_t i = 0; i < co.size(); ++i)
        mapping->tab_bits[i] = uint8_t(co[i] != 0);
    for (size_t i = 0; i < di.size(); ++i)
        mapping->tab_input_bits[i] = uint8_t(di[i] != 0);
    for (size_t i = 0; i < hr.size(); ++i)
        mapping->tab_registers[i] = uint16_t(hr[i]);
    for (size_t i = 0; i < ir.size(); ++i)
        mapping->tab_input_registers[i] = uint16_t(ir[i]);

    int listener = modbus_tcp_listen(ctx, 1);
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (listener < 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "chunk_limit_server: cannot listen: %s\n", modbus_strerror(errno));
        return 1;
    }
    std::printf("ready port=%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    int client = -1;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {client >= 0 ? client : listener, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[0].revents) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
                break; // the test is done
        }
        if (!fds[1].revents)
            continue;
        if (client < 0) {
            client = modbus_tcp_accept(ctx, &listener);
            continue;
        }
        const int size = modbus_receive(ctx, query);
        if (size < 0) { // the master closed its connection; wait for the next
            close(client);
            client = -1;
            continue;
        }
        if (size < kHeader + 5 || query[kHeader - 1] != map.unit)
            continue;
        const int function = query[kHeader];
        const int first = (query[kHeader + 1] << 8) | query[kHeader + 2];
        const int quantity = (query[kHeader + 3] << 8) | query[kHeader + 4];
        std::printf("request %d %d %d\n", function, first, quantity);
        std::fflush(stdout);
        const bool registers = function == 3 || function == 4;
        const bool bits = function == 1 || function == 2;
        if ((registers && quantity > kMaxRegisters) || (bits && quantity > kMaxBits))
            modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
        else
            modbus_reply(ctx, query, size, mapping);
    }
    if (client >= 0)
        close(client);
    close(listener);
    modbus_free(ctx);
    modbus_mapping_free(mapping);
    return 0;
}
