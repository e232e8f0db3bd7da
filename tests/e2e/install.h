#pragma once
// What an end-to-end run of the real program starts from: a temporary home and a data folder.
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

enum class DataSet {
    StockAndTrack, // the stock archive and the small track "Mini Track"
    StockOnly,     // the stock archive, no track
    TrackOnly,     // the small track, no stock archive
    Nothing,       // an empty data folder
    Shipped,       // the build folder's own data set
};

struct Install {
    TempFolder home;
    TempFolder data;
    std::string kv_home;

    explicit Install(DataSet set = DataSet::StockAndTrack) : kv_home(data.path) {
        if (set == DataSet::Shipped) kv_home = build_dir();
        if (set == DataSet::StockAndTrack || set == DataSet::StockOnly)
            std::filesystem::copy_file(build_dir() + "/zzzz.saf", data / "zzzz.saf");
        if (set == DataSet::StockAndTrack || set == DataSet::TrackOnly) {
            write_file(data / "tracks/mini/terrain.hf", "");
            write_file(data / "tracks/mini/desc", "Mini Track\n");
        }
    }
    std::vector<std::string> env() const {
        return {"HOME=" + home.path, "XDG_DATA_HOME=" + home.path + "/share", "KV_HOME=" + kv_home};
    }
    // The program's own folder under the home, ending in "/".
    std::string root() const { return home.path + "/share/Korvane/"; }
    std::string log_path() const { return root() + "lastlog.txt"; }
    std::string log() const { return read_file(log_path()); }
};

// The arguments followed by the test aid that ends the run after its first frame.
inline std::vector<std::string> one_frame(std::vector<std::string> args) {
    args.push_back("--quit-after-frames");
    args.push_back("1");
    return args;
}
