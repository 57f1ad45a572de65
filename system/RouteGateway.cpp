// Choice of the default gateway from the route tool's printed table.
#include "system/RouteRepair.h"

#include <cstddef>
#include <vector>

namespace {

// Metrics at or above this text (byte order) belong to routes nobody uses.
const char kMetricThreshold[] = "9999999";

std::vector<std::string> CollectDefaultRouteTokens(const std::string& output) {
    std::vector<std::string> tokens;
    std::size_t lineStart = 0;
    while (lineStart < output.size()) {
        std::size_t lineEnd = output.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = output.size();
        const std::string line = output.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.find("0.0.0.0") == std::string::npos) continue;
        // Blanks separate columns; a carriage return stays with the last token.
        std::size_t tokenStart = 0;
        while (tokenStart <= line.size()) {
            std::size_t tokenEnd = line.find(' ', tokenStart);
            if (tokenEnd == std::string::npos) tokenEnd = line.size();
            if (tokenEnd > tokenStart) tokens.push_back(line.substr(tokenStart, tokenEnd - tokenStart));
            tokenStart = tokenEnd + 1;
        }
    }
    return tokens;
}

}  // namespace

std::string ChooseRouteGateway(const std::string& routePrintOutput) {
    const std::vector<std::string> tokens = CollectDefaultRouteTokens(routePrintOutput);
    std::string gateway;
    if (tokens.size() <= 4) return gateway;
    for (std::size_t group = 0; group + 4 < tokens.size(); group += 5) {
        const std::string& metric = tokens[group + 4];
        if (!(metric < kMetricThreshold)) continue;
        const std::string& gatewayColumn = tokens[group + 2];
        const bool numeric = gatewayColumn[0] >= '0' && gatewayColumn[0] <= '9';
        // Later qualifying routes replace earlier ones.
        gateway = numeric ? gatewayColumn : tokens[group + 3];
    }
    return gateway;
}
