// The choice of backend and what every backend's answer says.
#include "score_store.h"

namespace scores {

bool IsPostgresUri(const std::string& db) {
    return db.compare(0, 13, "postgresql://") == 0 || db.compare(0, 11, "postgres://") == 0;
}

int StoreConnections(const std::string& db) { return IsPostgresUri(db) ? 4 : 1; }

std::unique_ptr<ScoreStore> OpenStore(const std::string& db, std::string* error, bool* down) {
    bool unreachable = false;
    std::unique_ptr<ScoreStore> store =
        IsPostgresUri(db) ? OpenPostgresStore(db, error, &unreachable) : OpenSqliteStore(db, error);
    if (down) *down = !store && unreachable;
    return store;
}

std::string PrintableDb(const std::string& db) {
    if (!IsPostgresUri(db)) return db;
    std::string out = db;
    // scheme://user:password@host/...?password=... : the user stays, the
    // password goes, wherever it is given.
    size_t from = out.find("://") + 3;
    size_t at = out.find('@', from);
    size_t end = out.find_first_of("/?", from);
    if (at != std::string::npos && (end == std::string::npos || at < end)) {
        size_t colon = out.find(':', from);
        if (colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
    size_t query = out.find('?');
    for (size_t p = query; p != std::string::npos; p = out.find('&', p + 1)) {
        if (out.compare(p + 1, 9, "password=") != 0) continue;
        size_t value = p + 10;
        size_t stop = out.find('&', value);
        out.replace(value, (stop == std::string::npos ? out.size() : stop) - value, "***");
    }
    return out;
}

std::string StandingText(int score, const Standing& s) {
    std::string text = "OK\r\nScore " + std::to_string(score) + "\r\nRank " + std::to_string(s.rank) + " of " +
                       std::to_string(s.total) + "\r\n";
    int place = 1;
    for (const auto& entry : s.top)
        text += std::to_string(place++) + ". " + entry.first + " " + std::to_string(entry.second) + "\r\n";
    return text;
}

}  // namespace scores
