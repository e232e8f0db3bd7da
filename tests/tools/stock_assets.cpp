/*
 * Serves files from the built archive zzzz.saf to the tests. stock_assets reads every entry into a
 * name-to-bytes map; stock_file looks a name up with any leading '@' removed, falling back to a
 * gzip-compressed ".gz" entry. stock_model parses a model through jm_parse, stock_picture follows
 * LINK files before decoding a PNG, and png_text gathers the text chunks of a PNG.
 */
#include "tools/stock_assets.h"

#include "test_support.h"

#include <vector>

StockAssets stock_assets() {
    StockAssets assets;
    std::vector<std::pair<std::string, std::string>> list;
    // An unreadable or malformed archive gives an empty set, so every later lookup fails instead
    // of the tests stopping here.
    if (!saf_entries(read_file(build_dir() + "/zzzz.saf"), list)) return assets;
    for (auto& [name, data] : list)
        assets.entries[name] = std::move(data);
    return assets;
}

bool stock_file(const StockAssets& assets, const std::string& name, std::string& bytes) {
    // "@haybale.png" and "haybale.png" name the same entry.
    std::string plain = name.rfind('@', 0) == 0 ? name.substr(1) : name;
    auto it = assets.entries.find(plain);
    if (it != assets.entries.end()) {
        bytes = it->second;
        return true;
    }
    it = assets.entries.find(plain + ".gz");
    return it != assets.entries.end() && gunzip(it->second, bytes);
}

bool stock_model(const StockAssets& assets, const std::string& name, JmModel& model, std::string& error) {
    std::string text;
    if (!stock_file(assets, name, text)) {
        error = "missing";
        return false;
    }
    return jm_parse(text, model, error);
}

bool stock_picture(const StockAssets& assets, const std::string& name, RgbaImage& image) {
    std::string bytes;
    std::string current = name;
    // A file starting with "LINK" holds another name, whitespace trimmed; at most four links are
    // followed, so a loop or longer chain fails.
    for (int hops = 0; hops < 4; ++hops) {
        if (!stock_file(assets, current, bytes)) return false;
        if (bytes.rfind("LINK", 0) != 0) return png_decode(bytes, image);
        size_t start = bytes.find_first_not_of(" \t\r\n", 4), end = bytes.find_last_not_of(" \t\r\n");
        if (start == std::string::npos) return false;
        current = bytes.substr(start, end - start + 1);
    }
    return false;
}

std::string png_text(const std::string& bytes) {
    std::string text;
    // Skips the 8-byte PNG signature; each chunk is a length, a type, the data and a CRC, 12 bytes
    // plus length. Each tEXt keyword is dropped and the texts are joined with no separator; a
    // truncated chunk ends the scan.
    size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[i])); };
        uint32_t length = byte(pos) << 24 | byte(pos + 1) << 16 | byte(pos + 2) << 8 | byte(pos + 3);
        std::string type = bytes.substr(pos + 4, 4);
        if (pos + 12 + length > bytes.size()) break;
        if (type == "tEXt") {
            std::string chunk = bytes.substr(pos + 8, length);
            size_t zero = chunk.find('\0');
            if (zero != std::string::npos) text += chunk.substr(zero + 1);
        }
        pos += 12 + length;
    }
    return text;
}
