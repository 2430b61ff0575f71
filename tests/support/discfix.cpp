/*
 * Gives the disc import tests scratch folders, disc images made and listed by outside tools, and a
 * way to run one extraction job. Whatever needs genisoimage or isoinfo goes through the shell
 * helpers, which return an exit status or the captured text. The job takes its input from the
 * shared g_core, which is cleared and filled anew for each run.
 */
#include "support/discfix.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "core/sha1.h"
#include "disc_import/iso9660.h"
#include "disc_import/job.h"
#include "shell/state.h"

namespace fs = std::filesystem;

namespace fx {

tmpdir::tmpdir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. On failure
    // the path stays empty and the destructor does nothing.
    char t[] = "/tmp/qv2discXXXXXX";
    path = mkdtemp(t) ? t : "";
}

tmpdir::~tmpdir() {
    if (path.empty()) return;
    std::error_code ec;
    // Folders made read-only by a test still go: root or not, fix the modes first.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

bool exists(const std::string &path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(path, ec));
}

int sh(const std::string &cmd) {
    int r = system(cmd.c_str());
    // system gives a wait status, not the exit code; a command ended by a signal gives -1.
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string sh_out(const std::string &cmd) {
    std::string s;
    FILE *p = popen(cmd.c_str(), "r");
    // A failed popen reads the same as a command that printed nothing, and the command's exit
    // status is dropped.
    if (!p) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
    pclose(p);
    return s;
}

std::string sha_hex(const bytes &b) {
    lc_sha st = lc_sha_fresh;
    lc_sha_add(&st, b.data(), b.size());
    char out[41];
    lc_sha_hex(&st, out);
    return out;
}

int mkiso(const std::string &tree, const bytes &ip, const std::string &out,
          const std::string &label) {
    // genisoimage takes the system area from a file, so it lies beside the image for the run and
    // goes whether or not that succeeded.
    std::string ipf = out + ".ip";
    put(ipf, ip);
    // -C 0,GD_DATA_LBA writes the track from that LBA on, with absolute extent addresses;
    // the file starts with the system area, so it is the data track as dumped.
    std::string cmd = "genisoimage -quiet -iso-level 2 -C 0," + std::to_string(GD_DATA_LBA) +
                      " -V '" + label + "' -G '" + ipf + "' -o '" + out + "' '" + tree +
                      "' 2>/dev/null";
    int r = sh(cmd);
    remove(ipf.c_str());
    return r;
}

std::vector<std::string> isoinfo_files(const std::string &img) {
    std::istringstream in(
        sh_out("isoinfo -N " + std::to_string(GD_DATA_LBA) + " -l -i '" + img + "'"));
    // The leading slash stays outside the group, so the root gives an empty prefix and names come
    // out relative to it.
    std::regex dirline(R"(^Directory listing of /(.*)$)");
    std::regex entry(
        R"(^(\S+)\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w+\s+\d+\s+\d+\s+\[\s*(\d+)\s+(\d+)\]\s\s(.*?)\s*$)");
    std::vector<std::string> out;
    std::string line, dir;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, dirline)) {
            dir = m[1];
            continue;
        }
        // Flags 02 mark a directory; lines of any other shape, such as blank ones, drop out here
        // too.
        if (!std::regex_match(line, m, entry) || m[4] == "02") continue;
        std::string name = m[5];
        // "README.;1" loses its version here and its dot below, leaving "README".
        name = name.substr(0, name.find(';'));
        // The separator dot of an empty extension is no part of the name, as in the walk.
        if (!name.empty() && name.back() == '.') name.pop_back();
        char buf[400];
        snprintf(buf, sizeof buf, "%7u %10u %s", (unsigned)std::stoul(m[3]),
                 (unsigned)std::stoul(m[2]), (dir + name).c_str());
        out.push_back(buf);
    }
    // The padded extent address leads each line, so text order is also disc order.
    std::sort(out.begin(), out.end());
    return out;
}

int run_job(const std::string &src, const std::string &dst, const std::string &list,
            const std::string &ini) {
    // The old state is cleared before the paths go in, and the stage is set last. lc_job returns
    // only when done, so the load below reads the stage it left.
    core_clear(&g_core);
    snprintf(g_core.src, sizeof g_core.src, "%s", src.c_str());
    snprintf(g_core.dst, sizeof g_core.dst, "%s", dst.c_str());
    snprintf(g_core.list, sizeof g_core.list, "%s", list.c_str());
    snprintf(g_core.ini, sizeof g_core.ini, "%s", ini.c_str());
    g_core.stage.store(1);
    lc_job();
    return g_core.stage.load();
}

} // namespace fx
