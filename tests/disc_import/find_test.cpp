// Finding a dump without the file dialog: in folders laid out as players' are (title
// folders, Redump names with spaces, readmes and checksum files beside the set, other
// games' dumps and archives, thousands of unrelated files), each form is offered only when
// what it holds vouches for it, best first, each dump once, never the one just taken, and
// within the bounds on entries read and files opened.
#include "disc_import/find.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "disc_import/job.h"
#include "disc_import/names.h"
#include "shell/state.h"
#include "support/discfix.h"
#include "support/discset.h"

namespace fs = std::filesystem;
using fx::bytes;
using fx::quote;

namespace {

const std::string SAMPLEDISC = std::string(QV2_SAMPLEDISC);

struct result {
    std::vector<lc_hit> hits;
    lc_find_stats st;
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const lc_hit &h : hits) p.push_back(h.path);
        return p;
    }
};

result search(const std::vector<std::string> &folders, const std::vector<std::string> &skips = {},
              const std::string &except = "") {
    auto *s = new lc_search;
    for (const std::string &f : folders) lc_find_folder(s, f.c_str());
    for (const std::string &f : skips) lc_find_skip(s, f.c_str());
    lc_cpy(s->except, sizeof s->except, except.c_str());
    EXPECT_EQ(lc_find(s), 0);
    result r{std::vector<lc_hit>(s->hit, s->hit + s->nhit), s->st};
    delete s;
    return r;
}

void copy_dir(const std::string &from, const std::string &to) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The file's time moved `hours` into the past.
void age(const std::string &path, int hours) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

// `n` empty files named `stem`N`ext` in `dir`, made without the streams' cost.
void many(const std::string &dir, int n, const std::string &stem, const std::string &ext) {
    fs::create_directories(dir);
    for (int i = 0; i < n; i++) {
        int fd = open((dir + "/" + stem + std::to_string(i) + ext).c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
}

// What players' download folders hold beside a dump.
void clutter(const std::string &dir) {
    fx::put(dir + "/photo 001.jpg", fx::pattern(4000, 1));
    fx::put(dir + "/invoice 2024-03.pdf", fx::pattern(3000, 2));
    fx::put(dir + "/setup.exe", fx::pattern(9000, 3));
    fx::put(dir + "/notes.txt", bytes{'h', 'i'});
    fx::put(dir + "/image.iso", fx::pattern(50000, 4));
}

// The sample disc as a .gdi set, a Redump-named .gdi set, an archival .cue set and a CHD
// made by chdman from the .cue; and another game's data track with its .gdi.
struct Find : ::testing::Test {
    inline static fx::tmpdir *tmp;
    inline static std::string sets, sample, other, broken;
    static void SetUpTestSuite() {
        tmp = new fx::tmpdir;
        sample = *tmp / "sample";
        if (fx::sh(quote(SAMPLEDISC) + " " + quote(sample) + " --ecc >/dev/null") != 0) {
            broken = "sampledisc failed";
            return;
        }
        std::string key = fx::inputs_key(
            {sample + "/track03.bin", std::string(QV2_SOURCE_DIR) + "/tests/support/discset.sh"},
            fx::sh_out("chdman 2>&1 | head -1"));
        sets = fx::cached("findsets", key, [](const std::string &d) {
            return fx::discset(sample + "/track03.bin", d, {{"disc", "cue", ""}}) == 0;
        });
        if (sets.empty()) broken = "the disc sets could not be made (chdman from mame-tools?)";
        other = *tmp / "other";
        fx::put(other + "/tree/README.TXT", bytes{'x'});
        if (fx::mkiso(other + "/tree", fx::pattern(32768, 9), other + "/track03.bin", "OTHER_GAME"))
            broken = "genisoimage failed";
        fx::put(other + "/disc.gdi", bytes{});
        fx::sh("printf '3\\r\\n1 0 4 2352 track01.bin 0\\r\\n2 451 0 2352 track02.raw 0\\r\\n"
               "3 45000 4 2048 track03.bin 0\\r\\n' >" +
               quote(other + "/disc.gdi"));
    }
    static void TearDownTestSuite() { delete tmp; }
    void SetUp() override { ASSERT_EQ(broken, ""); }

    // The .cue set as a download leaves it: in a title folder with a readme and checksums.
    static std::string cue_download(const std::string &dir) {
        std::string d = dir + "/Quorvantel 2 (USA)";
        copy_dir(sets + "/cue", d);
        fx::put(d + "/readme.txt", bytes{'r'});
        fx::put(d + "/Quorvantel 2 (USA).md5", bytes{'m'});
        return d + "/Quorvantel 2 (USA).cue";
    }
};

} // namespace

TEST(FindNames, TheTitleInAnyCaseAnywhereInTheName) {
    EXPECT_TRUE(lc_titled("Quorvantel 2 (USA).zip"));
    EXPECT_TRUE(lc_titled("[Redump] QUORVANTEL_2.7z"));
    EXPECT_TRUE(lc_titled("quorvantel"));
    EXPECT_FALSE(lc_titled("Quorvante 2.zip"));
    EXPECT_FALSE(lc_titled("QV2.zip"));
    EXPECT_FALSE(lc_titled(""));
}

TEST(FindNames, FoldersAreAddedOnceAndWithinTheirCount) {
    auto *s = new lc_search;
    EXPECT_EQ(lc_find_folder(s, "/a"), 1);
    EXPECT_EQ(lc_find_folder(s, "/a"), 0);
    EXPECT_EQ(lc_find_folder(s, ""), 0);
    EXPECT_EQ(lc_find_folder(s, std::string(LC_DIR_CAP, 'x').c_str()), 0);
    for (int i = 1; i < FIND_FOLDERS; i++)
        EXPECT_EQ(lc_find_folder(s, ("/b" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(lc_find_folder(s, "/one more"), 0);
    EXPECT_EQ(s->nfolder, FIND_FOLDERS);
    delete s;
}

TEST(FindNames, DeviceNamesAreToldBeforeAnyOpen) {
    const struct {
        const char *path;
        int device;
    } cases[] = {
        {"COM1", 1},
        {"com1.gdi", 1},
        {"C:/Users/p/Downloads/LPT9.cue", 1},
        {"C:\\Downloads\\nul.tar.gz", 1},
        {"Downloads/CON .gdi", 1},
        {"aux", 1},
        {"prn.7z", 1},
        {"CONIN$.cue", 1},
        {"COM\xC2\xB9.gdi", 1},
        {"COM0.gdi", 0},
        {"COM10.gdi", 0},
        {"CONSOLE.gdi", 0},
        {"NULL.bin", 0},
        {"Downloads/AUX/disc.gdi", 0},
        {"track03.bin", 0},
        {"", 0},
    };
    for (auto &c : cases) EXPECT_EQ(lc_device_name(c.path), c.device) << c.path;
}

// What a name says may be no file: a sheet or track named as a Windows device (a plain
// file here, the device there) is never opened; what a sheet names is opened only when it
// is a regular file, and a named pipe, whose open waits for a writer, stalls nothing.
TEST_F(Find, OnlyRegularFilesAreOpened) {
    const std::string c = quote(sets + "/cue"), g = quote(sets + "/gdi");
    const struct {
        const char *what, *make; // %D the case's folder (unquoted), %C %G the sets (quoted)
        int opened;              // tries: a name refused before opening counts none
    } cases[] = {
        {"a .cue named as a device", "cp %C/* %D/ && mv %D/*.cue %D/COM1.cue", 0},
        {"a .cue whose data track is named as a device",
         "cp %C/* %D/ && mv '%D/Quorvantel 2 (USA) (Track 3).bin' %D/NUL.bin && sed -i "
         "'s/Quorvantel 2 (USA) (Track 3).bin/NUL.bin/' %D/*.cue",
         1},
        {"a .gdi whose track03.bin is a named pipe", "cp %G/disc.gdi %D/ && mkfifo %D/track03.bin",
         2},
        {"a .gdi whose track03.bin is a link to a device",
         "cp %G/disc.gdi %D/ && ln -s /dev/zero %D/track03.bin", 2},
    };
    for (auto &cs : cases) {
        SCOPED_TRACE(cs.what);
        fx::tmpdir t;
        std::string d = t / "Downloads";
        fs::create_directories(d);
        std::string cmd = cs.make;
        for (auto [from, to] : {std::pair{"%C", c}, {"%G", g}, {"%D", d}})
            for (size_t at; (at = cmd.find(from)) != std::string::npos;) cmd.replace(at, 2, to);
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        auto done = std::async(std::launch::async, [&] { return search({t.path}); });
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the search waits on a named pipe";
            // Its writer lets the open go, and the search ends.
            int fd = open((d + "/track03.bin").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        result r = done.get();
        EXPECT_TRUE(r.hits.empty());
        EXPECT_EQ(r.st.opened, cs.opened);
    }
}

TEST_F(Find, ARealDownloadsFolderOffersItsOneDump) {
    fx::tmpdir t;
    std::string dl = t / "Transferências";
    std::string cue = cue_download(dl);
    clutter(dl);
    // Another game's download, zipped under its own name, and its set unpacked beside.
    copy_dir(other, dl + "/Another Game (Japan)");
    fx::sh("cd " + quote(other) + " && zip -q " + quote(dl + "/Another Game (Japan).zip") +
           " disc.gdi track03.bin");
    fx::put(dl + "/track03.bin", fx::get(other + "/track03.bin"));

    result r = search({dl});
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(std::string(r.hits[0].path), cue);
    EXPECT_EQ(std::string(r.hits[0].where), "Transferências/Quorvantel 2 (USA)");
    EXPECT_EQ(r.hits[0].how, FIND_LABEL);
    EXPECT_EQ(r.hits[0].form, FORM_CUE);
    // The sheets and tracks by name (the other game's .gdi and both track03.bin), each
    // checked; the other game's zip says nothing of this one and is never opened.
    EXPECT_EQ(r.st.candidates, 4);
    EXPECT_EQ(r.st.opened, 2 + 2 + 1 + 1);
    EXPECT_EQ(r.st.cut, 0);
}

TEST_F(Find, EachFormIsOfferedOnlyWhenWhatItHoldsVouchesForIt) {
    const std::string g = quote(sets + "/gdi"), c = quote(sets + "/cue");
    const struct {
        // shell, in the case's folder %D (a temporary folder, unquoted); %G %C %S %O %M the
        // sets, each quoted already
        const char *what, *make;
        int hits, form = -1, how = 0;
    } cases[] = {
        {"a .gdi set (and its track03.bin beside: one dump)", "cp %G/* %D/", 1, FORM_GDI,
         FIND_LABEL},
        {"a Redump-named .gdi set, whose track the name rule refuses", "cp %S/named/* %D/", 0},
        {"an archival .cue set", "cp %C/* %D/", 1, FORM_CUE, FIND_LABEL},
        {"a CHD", "cp %S/disc.chd '%D/Quorvantel 2 (USA).chd'", 1, FORM_CHD, FIND_LABEL},
        {"a bare track in 2048-byte sectors", "cp %M/2048/track03.bin %D/", 1, FORM_TRACK,
         FIND_LABEL},
        {"a zip of the .gdi set named after the game",
         "cd %G && zip -q '%D/Quorvantel 2 (USA).zip' *", 1, FORM_ARCHIVE, FIND_ARCHIVE},
        {"a 7z of the .cue set in a title folder",
         "mkdir '%D/Quorvantel 2' && cd %C && 7z a -bd '%D/Quorvantel 2/set.7z' . >/dev/null", 1,
         FORM_ARCHIVE, FIND_ARCHIVE},
        {"a zip whose name says nothing of the game", "cd %G && zip -q %D/download.zip *", 0},
        {"a zip named after the game holding only a readme",
         "cd %O/tree && zip -q '%D/Quorvantel 2 soundtrack.zip' README.TXT", 0},
        {"a zip named after the game holding a zip",
         "cd %G && zip -q %D/inner.zip * && cd %D && zip -q -m 'Quorvantel 2.zip' inner.zip", 0},
        {"another game's .gdi set", "cp %O/track03.bin %O/disc.gdi %D/", 0},
        {"a .gdi whose data track is missing", "cp %G/disc.gdi %D/", 0},
        {"a .gdi without a data track line (the track03.bin beside is one)",
         "printf '1\\r\\n1 0 4 2352 track01.bin 0\\r\\n' "
         ">%D/disc.gdi && cp %G/track03.bin %D/",
         1, FORM_TRACK, FIND_LABEL},
        {"a track03.bin too short to hold a volume", "head -c 30000 %G/track03.bin >%D/track03.bin",
         0},
        {"a .chd that is not one", "head -c 100000 /dev/urandom >'%D/Quorvantel 2.chd'", 0},
        {"a .cue naming a track of another game",
         "cp %O/track03.bin '%D/Quorvantel 2 (USA) (Track 3).bin' && cp %C/'Quorvantel 2 "
         "(USA).cue' %D/",
         0},
    };
    for (auto &cs : cases) {
        SCOPED_TRACE(cs.what);
        fx::tmpdir t;
        std::string d = t / "Downloads";
        fs::create_directories(d);
        std::string cmd = cs.make;
        auto sub = [&](const std::string &from, const std::string &to) {
            for (size_t at; (at = cmd.find(from)) != std::string::npos;) cmd.replace(at, 2, to);
        };
        sub("%G", g);
        sub("%C", c);
        sub("%S", quote(sets));
        sub("%O", quote(other));
        sub("%M", quote(sample));
        sub("%D", d);
        ASSERT_EQ(fx::sh(cmd), 0) << cmd;
        result r = search({d});
        ASSERT_EQ((int)r.hits.size(), cs.hits);
        if (cs.hits) {
            EXPECT_EQ(r.hits[0].form, cs.form);
            EXPECT_EQ(r.hits[0].how, cs.how);
        }
    }
}

TEST_F(Find, SheetsTooLargeAndTracksTooShortAreNeverOpened) {
    fx::tmpdir t;
    fx::put(t / "big.gdi", bytes((size_t)FIND_SHEET_MAX + 1, ' '));
    fx::put(t / "small/track03.bin", bytes(100, 0));
    fx::sh("cd " + quote(t.path) + " && zip -q download.zip big.gdi");
    result r = search({t.path});
    EXPECT_TRUE(r.hits.empty());
    EXPECT_EQ(r.st.candidates, 0);
    EXPECT_EQ(r.st.opened, 0);
}

TEST_F(Find, ALabelReadBeatsAnArchiveAndTheNewestComesFirst) {
    fx::tmpdir t;
    std::string dl = t / "Downloads", desk = t / "Desktop";
    fs::create_directories(dl);
    fs::create_directories(desk);
    fx::put(dl + "/track03.bin", fx::get(sample + "/2048/track03.bin"));
    fx::put(desk + "/Quorvantel 2.chd", fx::get(sets + "/disc.chd"));
    fx::sh("cd " + quote(sets + "/gdi") + " && zip -q " + quote(dl + "/Quorvantel 2 (USA).zip") +
           " *");
    age(dl + "/track03.bin", 30);
    age(desk + "/Quorvantel 2.chd", 20);
    result r = search({dl, desk});
    ASSERT_EQ(r.hits.size(), 3u);
    EXPECT_EQ(r.paths(), (std::vector<std::string>{desk + "/Quorvantel 2.chd", dl + "/track03.bin",
                                                   dl + "/Quorvantel 2 (USA).zip"}));
    EXPECT_EQ(std::string(r.hits[0].where), "Desktop");
    EXPECT_EQ(r.hits[2].how, FIND_ARCHIVE);
    // Newer, the track comes first; the archive stays last however new it is.
    age(desk + "/Quorvantel 2.chd", 40);
    r = search({dl, desk});
    EXPECT_EQ(r.paths(), (std::vector<std::string>{dl + "/track03.bin", desk + "/Quorvantel 2.chd",
                                                   dl + "/Quorvantel 2 (USA).zip"}));
}

TEST_F(Find, OneDumpReachedManyWaysIsOfferedOnce) {
    fx::tmpdir t;
    // Desktop and Documents lead to Downloads, as Wine makes them when a home has no
    // folders of those names; a second title folder holds the same track by a hard link
    // under its Redump name, beside a .cue.
    std::string dl = t / "Downloads";
    copy_dir(sets + "/gdi", dl + "/Quorvantel 2 (USA)");
    fs::create_symlink(dl, t / "Desktop");
    fs::create_symlink(dl, t / "Documents");
    std::string again = dl + "/Quorvantel 2 copy";
    fs::create_directories(again);
    fs::create_hard_link(dl + "/Quorvantel 2 (USA)/track03.bin",
                         again + "/Quorvantel 2 (USA) (Track 3).bin");
    fs::copy(sets + "/cue/Quorvantel 2 (USA).cue", again);
    fs::copy(sets + "/cue/Quorvantel 2 (USA) (Track 1).bin", again);
    fs::copy(sets + "/cue/Quorvantel 2 (USA) (Track 2).bin", again);
    result r = search({dl, t / "Desktop", t / "Documents", dl + "/"});
    ASSERT_EQ(r.hits.size(), 1u);
    // Of the .gdi, its track03.bin and the .cue of the same data track: the .gdi.
    EXPECT_EQ(r.hits[0].form, FORM_GDI);
    EXPECT_EQ(r.st.folders, 3); // Downloads and its two subfolders, once
    // A copy is a dump of its own.
    copy_dir(dl + "/Quorvantel 2 (USA)", t / "Other/Quorvantel 2 (USA)");
    r = search({dl, t / "Other"});
    EXPECT_EQ(r.hits.size(), 2u);
}

TEST_F(Find, AFolderToLookInIsListedAsOneWhereverItLies) {
    fx::tmpdir t;
    // The last dump came from the home folder, which holds Downloads: Downloads is still
    // read whole, with its own subfolders, not only as a subfolder of the home.
    std::string home = t / "home", dl = home + "/Downloads";
    std::string cue = cue_download(dl);
    many(dl, FIND_SUB_ENTRIES + 10, "IMG_", ".jpg");
    result r = search({home, dl});
    EXPECT_EQ(r.paths(), std::vector<std::string>{cue});
    EXPECT_EQ(r.st.folders, 3); // home, Downloads, its title folder
}

TEST_F(Find, TheDumpJustTakenIsNotOfferedAgain) {
    fx::tmpdir t;
    std::string dl = t / "Downloads";
    copy_dir(sets + "/gdi", dl + "/set");
    std::string cue = cue_download(dl);
    EXPECT_EQ(search({dl}).hits.size(), 2u);
    // By the .gdi, or by the track03.bin the .gdi names: the same dump either way.
    for (const char *taken : {"/set/disc.gdi", "/set/track03.bin"}) {
        SCOPED_TRACE(taken);
        result r = search({dl}, {}, dl + taken);
        EXPECT_EQ(r.paths(), std::vector<std::string>{cue});
    }
}

TEST_F(Find, OneLevelDownAndNeitherHiddenNorSkippedFolders) {
    fx::tmpdir t;
    std::string dir = t / "Quorvantel 2 launcher";
    // The launcher's own folders: the extracted disc, the unpacked archive.
    copy_dir(sets + "/gdi", dir + "/disc_import.tmp");
    fx::put(dir + "/disc/track03.bin", fx::get(sample + "/track03.bin"));
    copy_dir(sets + "/cue", dir + "/Games/Quorvantel 2"); // two levels down
    copy_dir(sets + "/cue", dir + "/.stash");             // hidden
    std::string cue = cue_download(dir);
    result r = search({dir}, {dir + "/disc_import.tmp", dir + "\\disc\\"});
    EXPECT_EQ(r.paths(), std::vector<std::string>{cue});
    // Given itself, a hidden folder is looked in.
    EXPECT_EQ(search({dir + "/.stash"}).hits.size(), 1u);
}

TEST_F(Find, AHugeFolderIsReadOnlyUpToItsBound) {
    fx::tmpdir t;
    many(t / "Downloads", FIND_FOLDER_ENTRIES + 5000, "IMG_", ".jpg");
    result r = search({t / "Downloads"});
    EXPECT_EQ(r.st.entries, FIND_FOLDER_ENTRIES);
    EXPECT_EQ(r.st.cut, 1);
    EXPECT_EQ(r.st.opened, 0);
}

TEST_F(Find, AllFoldersTogetherReadAtMostTheSearchsBound) {
    fx::tmpdir t;
    std::vector<std::string> roots;
    int each = FIND_ENTRIES / 4 - 1000; // four fill it nearly, the fifth finds little left
    for (int i = 0; i < 5; i++) {
        roots.push_back(t / ("root" + std::to_string(i)));
        many(roots.back(), each, "f", ".txt");
    }
    result r = search(roots);
    EXPECT_EQ(r.st.entries, FIND_ENTRIES);
    EXPECT_EQ(r.st.cut, 1);
}

TEST_F(Find, OnlyTheNewestSubfoldersAreLookedInto) {
    fx::tmpdir t;
    std::string dl = t / "Downloads";
    const int n = FIND_SUBFOLDERS + 36;
    for (int i = 0; i < n; i++)
        fx::put(dl + "/folder " + std::to_string(i) + "/note.txt", bytes{'n'});
    copy_dir(sets + "/cue", dl + "/folder 0");
    copy_dir(sets + "/cue", dl + "/folder " + std::to_string(n - 1));
    // Folder i is the older the smaller i: folder 0 is the oldest.
    for (int i = 0; i < n; i++) age(dl + "/folder " + std::to_string(i), 1000 - i);
    result r = search({dl});
    EXPECT_EQ(r.st.folders, 1 + FIND_SUBFOLDERS);
    EXPECT_EQ(r.st.cut, 1);
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(std::string(r.hits[0].where), "Downloads/folder " + std::to_string(n - 1));
}

TEST_F(Find, ASubfolderIsReadOnlyUpToItsBound) {
    fx::tmpdir t;
    many(t / "Downloads/photos", FIND_SUB_ENTRIES + 500, "p", ".jpg");
    result r = search({t / "Downloads"});
    EXPECT_EQ(r.st.entries, 1 + FIND_SUB_ENTRIES);
    EXPECT_EQ(r.st.cut, 1);
}

TEST_F(Find, FilesOpenedStayWithinTheirBound) {
    fx::tmpdir t;
    std::string dl = t / "Downloads";
    // Sheets that say the title, each naming another game's track that is there: each
    // costs two opens, and none is a hit.
    fx::put(dl + "/track03.bin", fx::get(other + "/track03.bin"));
    for (int i = 0; i < 200; i++)
        fs::copy(other + "/disc.gdi", dl + "/Quorvantel 2 part " + std::to_string(i) + ".gdi");
    result r = search({dl});
    EXPECT_TRUE(r.hits.empty());
    EXPECT_EQ(r.st.candidates, 201);
    EXPECT_EQ(r.st.opened, FIND_OPENS);
    EXPECT_EQ(r.st.cut, 1);
}

// The bytes this process has read so far, as the system counts them (rchar).
static int64_t read_so_far() {
    FILE *fp = fopen("/proc/self/io", "r");
    if (!fp) return 0;
    char key[32];
    long long v = 0, rchar = 0;
    while (fscanf(fp, "%31s %lld", key, &v) == 2)
        if (strcmp(key, "rchar:") == 0) rchar = v;
    fclose(fp);
    return rchar;
}

// Archives named after the game with thousands of long member names, none a dump form,
// beside a zipped set downloaded last: the checks read no more than their bound in bytes
// (each archive its end record and part of its directory), and the set is still offered.
TEST_F(Find, ArchivesAreReadOnlyWithinTheBytesBound) {
    fx::tmpdir t;
    std::string dl = t / "Downloads";
    ASSERT_EQ(fx::sh("python3 " + quote(std::string(QV2_SOURCE_DIR) + "/tests/support/crowd.py") +
                     " --zips 24 3000 " + quote(dl)),
              0);
    int64_t crowd = 0;
    for (auto &e : fs::directory_iterator(dl)) {
        crowd += (int64_t)e.file_size();
        age(e.path(), 2);
    }
    ASSERT_EQ(fx::sh("cd " + quote(sets + "/gdi") + " && zip -q " +
                     quote(dl + "/Quorvantel 2 (USA).zip") + " *"),
              0);
    int64_t before = read_so_far();
    result r = search({dl});
    int64_t read = read_so_far() - before;
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(std::string(r.hits[0].path), dl + "/Quorvantel 2 (USA).zip");
    // The system's own count agrees with the finder's.
    EXPECT_LE(read, r.st.bytes + (64 << 10)) << "read beyond what the finder counted";
    EXPECT_EQ(r.hits[0].how, FIND_ARCHIVE);
    EXPECT_LE(r.st.bytes, FIND_BYTES);
    EXPECT_LE(r.st.bytes, (int64_t)r.st.opened * FIND_ARC_BYTES);
    EXPECT_LT(r.st.bytes, crowd / 2) << "the archives were read far beyond their directories";
    EXPECT_EQ(r.st.cut, 1) << "the crowd's directories are longer than the bound allows";
    EXPECT_LT(r.st.reads, 1000);
}

// A seam over the file system that counts what the search asks of it and sets its clock:
// `ms_per_open` milliseconds pass with every open.
struct counting_fs {
    int lists = 0, list_entries = 0, opens = 0, asked = 0, ids = 0;
    int64_t now = 0, ms_per_open = 0;
    std::vector<int> max; // what each listing was allowed
    lc_find_fs fs{
        this,
        [](void *c, const char *dir, int max, int (*each)(void *, const lc_dirent *), void *ctx) {
            auto &f = *(counting_fs *)c;
            f.max.push_back(max);
            int n = lc_dir_list(dir, max, each, ctx);
            if (n >= 0) f.lists++, f.list_entries += n;
            return n;
        },
        [](void *c, const char *path, lc_fid *id) {
            ((counting_fs *)c)->ids++;
            return lc_path_fid(path, id);
        },
        [](void *c, const char *path) {
            auto &f = *(counting_fs *)c;
            f.asked++;
            FILE *fp = lc_fopen_local(path);
            if (fp) f.opens++, f.now += f.ms_per_open;
            return fp;
        },
        [](void *, FILE *fp, lc_fid *id) { return lc_fid_of(fp, id); },
        [](void *c) { return ((counting_fs *)c)->now; }};
};

result search_through(counting_fs &cfs, const std::vector<std::string> &folders) {
    auto *s = new lc_search;
    s->fs = &cfs.fs;
    for (const std::string &f : folders) lc_find_folder(s, f.c_str());
    EXPECT_EQ(lc_find(s), 0);
    result r{std::vector<lc_hit>(s->hit, s->hit + s->nhit), s->st};
    delete s;
    return r;
}

// Everything the search reads goes through the seam it is given: the same dumps are found
// as through the file system, and every listing and open the search counts is one the seam
// saw, each listing within its bound.
TEST_F(Find, ASearchReadsThroughTheSeamItIsGiven) {
    fx::tmpdir t;
    std::string dl = t / "Downloads";
    std::string cue = cue_download(dl);
    copy_dir(sets + "/gdi", dl + "/Quorvantel 2 gdi");
    clutter(dl);
    result plain = search({dl});
    counting_fs cfs;
    result seen = search_through(cfs, {dl});
    ASSERT_EQ(plain.paths().size(), 2u);
    EXPECT_EQ(seen.paths(), plain.paths());
    EXPECT_EQ(seen.st.opened, plain.st.opened);
    EXPECT_EQ(cfs.asked, seen.st.opened);
    EXPECT_EQ(cfs.opens, seen.st.opened);
    EXPECT_EQ(cfs.lists, seen.st.folders);
    EXPECT_EQ(cfs.list_entries, seen.st.entries);
    EXPECT_GE(cfs.ids, seen.st.folders);
    ASSERT_EQ(cfs.max.size(), 3u); // Downloads and its two subfolders
    EXPECT_EQ(cfs.max[0], FIND_FOLDER_ENTRIES);
    EXPECT_EQ(cfs.max[1], FIND_SUB_ENTRIES);
    EXPECT_EQ(cfs.max[2], FIND_SUB_ENTRIES);
    // A seam that opens nothing: nothing is offered, and no check reads anything.
    counting_fs none;
    none.fs.fopen_local = [](void *c, const char *) -> FILE * {
        ((counting_fs *)c)->asked++;
        return nullptr;
    };
    result shut = search_through(none, {dl});
    EXPECT_TRUE(shut.hits.empty());
    EXPECT_EQ(shut.st.bytes, 0);
    EXPECT_GT(none.asked, 0);
}

// No check is started once the checks' time has passed: with every open taking the whole
// of it, the first candidate's check is the only one, and the search says it was cut.
TEST_F(Find, NoCheckStartsOnceTheTimeHasPassed) {
    fx::tmpdir t;
    std::string dl = t / "Downloads";
    for (int i = 0; i < 3; i++) {
        std::string d = dl + "/Quorvantel 2 copy " + std::to_string(i);
        fs::create_directories(d);
        fs::copy(sets + "/gdi/track03.bin", d + "/track03.bin");
    }
    counting_fs quick;
    result all = search_through(quick, {dl});
    EXPECT_EQ(all.hits.size(), 3u);
    EXPECT_EQ(all.st.cut, 0);
    counting_fs slow;
    slow.ms_per_open = FIND_MS;
    result cut = search_through(slow, {dl});
    EXPECT_EQ(slow.opens, 1);
    EXPECT_EQ(cut.hits.size(), 1u);
    EXPECT_EQ(cut.st.cut, 1);
    // Just short of it, the second check still starts.
    counting_fs almost;
    almost.ms_per_open = FIND_MS / 2 + 1;
    search_through(almost, {dl});
    EXPECT_EQ(almost.opens, 2);
}

TEST_F(Find, AStopEndsTheSearchWithNothingOffered) {
    fx::tmpdir t;
    cue_download(t.path);
    auto *s = new lc_search;
    lc_find_folder(s, t.path.c_str());
    s->stop.store(1);
    EXPECT_EQ(lc_find(s), 0);
    EXPECT_EQ(s->nhit, 0);
    EXPECT_EQ(s->st.opened, 0);
    delete s;
}

TEST_F(Find, SearchesRunBesideAnExtractionOfTheSameDump) {
    if (!fx::release_is_sample()) GTEST_SKIP() << "the build expects another release";
    fx::tmpdir t;
    std::string cue = cue_download(t / "Downloads");
    std::string dst = t / "dist/disc", list = t / "dist/out/list.txt";
    fs::create_directories(t / "dist/out");
    std::thread job([&] {
        core_job_inputs(&g_core, cue.c_str(), dst.c_str(), list.c_str(), "", "");
        lc_job();
    });
    int found = 0;
    for (int i = 0; i < 20; i++) found += (int)search({t / "Downloads"}).hits.size();
    job.join();
    EXPECT_EQ(g_core.stage.load(), STAGE_DONE) << g_core.msg;
    EXPECT_EQ(found, 20);
}
