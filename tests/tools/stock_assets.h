#pragma once
// The built stock archive's models and pictures, looked up the way the data layer names them:
// "@name.jm" finds "name.jm" or its gzip form "name.jm.gz", and a picture that is a link file
// ("LINK" and a target name) stands for its target.
#include "tools/data_set_support.h"
#include "tools/model_file_check.h"

#include <map>
#include <string>

struct StockAssets {
    std::map<std::string, std::string> entries; // archive name → bytes
};

// Reads build/zzzz.saf; empty entries when it cannot be read.
StockAssets stock_assets();
// The bytes of an "@" name (or a plain archive name), unpacked; false when absent.
bool stock_file(const StockAssets& assets, const std::string& name, std::string& bytes);
// A model by "@" name, parsed; false (with the reason) when absent or malformed.
bool stock_model(const StockAssets& assets, const std::string& name, JmModel& model, std::string& error);
// A picture by "@" name, following link files; false when absent or not a PNG.
bool stock_picture(const StockAssets& assets, const std::string& name, RgbaImage& image);
// The concatenated text chunks of a PNG.
std::string png_text(const std::string& bytes);
