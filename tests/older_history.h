#pragma once
// Backup histories as older versions of the program left them, for the reading of old files.

#include <string>
#include <utility>
#include <vector>

#include "core/model/json_file.h"

namespace sendrilo::testing {

// Members (timestamp, snapshot text) in the 4 KiB slot layout whose headers hold only the
// member's length.
inline std::string slots_without_counts(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out.append((4096 - out.size() % 4096) % 4096, ' ');
        std::string member;
        json_dump_string(member, members[i].first);
        member += ": " + members[i].second;
        out += i == 0 ? '{' : ',';
        out += '\n';
        for (int bit = 48; bit-- > 0;) out += ((member.size() >> bit) & 1) ? '\t' : ' ';
        out += member;
    }
    return out + "}";
}

// The same members as one plain JSON object, as the first versions wrote the history.
inline std::string plain_history(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ", ";
        json_dump_string(out, members[i].first);
        out += ": " + members[i].second;
    }
    return out + "}";
}

}  // namespace sendrilo::testing
