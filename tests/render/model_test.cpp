/*
 * Tests reading, sharing, level-of-detail attachment, purging and export of ".jm" models. Each
 * test writes its files under a temporary data root with the fixture writers. It then reads them
 * through a stream with model_read, or by name with load_model, whose "@" names here resolve under
 * that root. The fixture empties the model and draw caches and the message ring before and after
 * every test, so message checks see only what that test produced.
 */
#include "render/model.h"

#include "base/debug.h"
#include "base/messages.h"
#include "data/data_fixtures.h"
#include "data/stream.h"
#include "render/model_draw.h"
#include "render/model_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>

namespace {

// Scans the ring from its first line and stops at the first empty one, so lines after a gap are
// never searched.
bool message_shown(const char* part) {
    for (int i = 0; i < k_message_ring_size; ++i) {
        const char* line = message_line(i);
        if (!line[0]) return false;
        if (strstr(line, part)) return true;
    }
    return false;
}

// Counts matching lines rather than finding one, so repeated warnings can be checked.
int messages_with(const char* part) {
    int n = 0;
    for (int i = 0; i < k_message_ring_size; ++i) {
        const char* line = message_line(i);
        if (!line[0]) break;
        if (strstr(line, part)) ++n;
    }
    return n;
}

struct ModelFiles : ::testing::Test {
    TestHome home;
    void SetUp() override {
        models_reset();
        model_draw_reset();
        messages_clear();
    }
    void TearDown() override {
        models_reset();
        model_draw_reset();
        messages_clear();
        // Tests that raise the debug level get it back to 0 here.
        g_debug_level = 0;
    }
    void data(const std::string& name, const std::string& bytes) const {
        write_file(home.data_root() + name, bytes);
    }
    // Reads text as a model file through a stream.
    Model* read_text(const std::string& text) {
        data("read.jm", text);
        DataStream* s = stream_open((home.data_root() + "read.jm").c_str(), "r");
        EXPECT_NE(s, nullptr);
        Model* m = model_read(s, "@read.jm");
        stream_close(s);
        return m;
    }
};

JmPart triangle(float shininess = 32, float factor = 1) {
    JmPart p;
    p.shininess = shininess;
    p.factor = factor;
    p.r = 0.5f;
    p.g = 0.25f;
    p.b = 0.125f;
    JmVertex a, b, c;
    a.p[0] = 0, b.p[0] = 1, c.p[1] = 1;
    a.uv[0] = 0, a.uv[1] = 0.25f;
    b.uv[0] = 1, b.uv[1] = 0.25f;
    c.uv[0] = 0, c.uv[1] = 1;
    p.vertices = {a, b, c};
    p.triangles = {0, 1, 2};
    return p;
}

// Files that load: what they give.
TEST_F(ModelFiles, ReadsTheThreeForms) {
    JmPart t = triangle();
    JmPart chrome = triangle(-1, 0.6f);
    JmPart ambient = triangle(-2, 0.3f);
    JmPart skinned = triangle();
    for (JmVertex& v : skinned.vertices)
        v.weights = {0.25f, 0, 0.75f};
    std::string two = jm_text({t, t, t});
    // Removing 8 characters breaks only the third part's last triangle line, so the reader is
    // expected to keep the two whole parts and stay silent.
    two.resize(two.size() - 8); // the third part ends early
    struct Case {
        const char* what;
        std::string text;
        size_t submeshes;
        int bones;
        bool chrome;
    } cases[] = {
        {"JM1, one part", jm_text({t}), 1, 0, false},
        {"JM1, the third part cut short", two, 2, 0, false},
        {"JM1, chrome and ambient-only parts", jm_text({t, chrome, ambient}), 3, 0, true},
        {"JM2 with three bones", jm_text({skinned}, 3), 1, 3, false},
        {"the old form", jm_old_text(t), 1, 0, false},
        {"the old form, empty", "0 0\n", 1, 0, false},
        {"JM1 with white space first", "\n\t " + jm_text({t}), 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_clear();
        Model* m = read_text(c.text);
        ASSERT_NE(m, nullptr) << model_error();
        EXPECT_EQ(m->submeshes.size(), c.submeshes);
        EXPECT_EQ(m->bone_count, c.bones);
        EXPECT_EQ(m->has_chrome, c.chrome);
        // Every accepted form must load without writing any message.
        EXPECT_EQ(message_line(0)[0], 0) << message_line(0);
        model_free(m);
    }
}

TEST_F(ModelFiles, KeepsMaterialsCoordinatesAndTheRestPose) {
    JmPart skinned = triangle(12);
    for (JmVertex& v : skinned.vertices)
        v.weights = {0.25f, 0, 0.75f};
    Model* m = read_text(jm_text({triangle(-1, 0.6f), skinned}, 3));
    ASSERT_NE(m, nullptr) << model_error();
    const ModelSubmesh& chrome = m->submeshes[0];
    EXPECT_FLOAT_EQ(chrome.shininess, -1);
    // The chrome part's colour keeps r 0.5 from the material while alpha takes the factor 0.6.
    EXPECT_FLOAT_EQ(chrome.colour[3], 0.6f); // a negative shininess takes the factor as alpha
    EXPECT_FLOAT_EQ(chrome.colour[0], 0.5f);
    const ModelSubmesh& s = m->submeshes[1];
    EXPECT_FLOAT_EQ(s.colour[3], 1);
    EXPECT_EQ(s.vertex_count, 3);
    EXPECT_EQ(s.triangle_count, 1);
    // 3 vertices times 3 floats, twice; index 12 is vertex b's x in the rest copy, which is 1.
    ASSERT_EQ(s.positions.size(), 18u); // drawn half and rest half
    EXPECT_FLOAT_EQ(s.positions[9 + 3], 1);
    EXPECT_FLOAT_EQ(s.texcoords[1], 0.75f); // t is stored flipped
    EXPECT_FLOAT_EQ(s.texcoords[5], 0.0f);
    // Four slots per vertex for 3 vertices; the loop checks vertex 0's slots, summing by bone so
    // the slot order does not matter.
    ASSERT_EQ(s.bone_weights.size(), 12u);
    // Two influences: bone 0 at 0.25 and bone 2 at 0.75, in the slots they took.
    float w0 = 0, w2 = 0;
    for (int k = 0; k < 4; ++k) {
        if (s.bone_weights[size_t(k)] > 0 && s.bone_indices[size_t(k)] == 0) w0 += s.bone_weights[size_t(k)];
        if (s.bone_weights[size_t(k)] > 0 && s.bone_indices[size_t(k)] == 2) w2 += s.bone_weights[size_t(k)];
    }
    EXPECT_FLOAT_EQ(w0, 0.25f);
    EXPECT_FLOAT_EQ(w2, 0.75f);
    // No slot may name a bone at or past the file's bone count of 3.
    for (int b : s.bone_indices)
        EXPECT_TRUE(b >= 0 && b < 3);
    model_free(m);
}

// Files from a download that must be refused with a message, never read out of bounds.
TEST_F(ModelFiles, RefusesMalformedFiles) {
    JmPart t = triangle();
    JmPart bad_corner = t;
    bad_corner.triangles = {0, 1, 3};
    JmPart negative_corner = t;
    negative_corner.triangles = {0, -1, 2};
    struct Case {
        const char* what;
        std::string text;
        bool message;
    } cases[] = {
        {"empty file", "", false},
        {"only white space", " \n\n", false},
        {"version 3", "JM3\n" + jm_text({t}).substr(4), true},
        {"version 0", "JM0\n", true},
        {"JM without a version", "JMx 1 2", true},
        {"J without M", "J2\n0 0\n", true},
        {"bone count above the programs' limit", "JM2\n11 skeleton\n", true},
        {"negative bone count", "JM2\n-1 skeleton\n", true},
        {"JM2 without a skeleton line", "JM2\n", true},
        {"negative vertex count", "JM1\n32 1 1 1 1 -3 1\n", true},
        {"vertex count beyond the cap", "JM1\n32 1 1 1 1 1073741824 0\n", true},
        {"triangle count beyond the cap", "JM1\n32 1 1 1 1 3 2147483647\n", true},
        {"old form with a negative count", "-1 0\n", true},
        {"a corner past the vertices", jm_text({bad_corner}), true},
        {"a negative corner", jm_text({negative_corner}), true},
        {"a bad corner in a later part", jm_text({t, t, bad_corner}), true},
        {"a count the file does not back", "JM1\n32 1 1 1 1 1000000 1\n0 0 0 0 0 1 0 0\n", false},
        {"the first part cut short", jm_text({t}).substr(0, 30), false},
        {"old form cut short", jm_old_text(t).substr(0, 20), false},
        {"a header that is not numbers", "JM1\nshiny\n", false},
        {"an infinite coordinate in the only part", "JM1\n32 1 1 1 1 1 0\n1e999 0 0 0 0 1 0 0\n", true},
    };
    // Every case must give no model and a non-empty model_error; the message flag only adds the
    // demand that a message line was written, and cases without it are not checked for silence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_clear();
        Model* m = read_text(c.text);
        EXPECT_EQ(m, nullptr);
        model_free(m);
        EXPECT_STRNE(model_error(), "");
        if (c.message) {
            EXPECT_NE(message_line(0)[0], 0) << "no message";
        }
    }
}

TEST_F(ModelFiles, AnOutOfRangeNumberEndsTheFileAtItsPart) {
    JmPart t = triangle();
    // The second part's 1e400 is beyond float range. Unlike the infinite coordinate in a lone
    // part, which is refused, this keeps the first part and drops the rest.
    std::string text = jm_text({t}) + "32 1 1 1 1 1 0\n0 0 0 0 0 1 1e400 0\n";
    Model* m = read_text(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->submeshes.size(), 1u);
    EXPECT_TRUE(message_shown("out of range"));
    model_free(m);
}

// The four largest influences are kept, whatever order they come in; the warning comes once per
// part.
TEST_F(ModelFiles, PruningKeepsTheLargestWeights) {
    struct Case {
        std::vector<float> weights;
        std::vector<std::pair<int, float>> kept; // bone, weight after normalising
        // Whether more than four positive influences were given, which is what the return value
        // must report.
        bool more_than_four;
    } cases[] = {
        {{0.1f, 0.4f, 0.3f, 0.15f, 0.05f},
         {{0, 0.1f / 0.95f}, {1, 0.4f / 0.95f}, {2, 0.3f / 0.95f}, {3, 0.15f / 0.95f}},
         true},
        {{0.05f, 0.1f, 0.4f, 0.3f, 0.15f},
         {{1, 0.1f / 0.95f}, {2, 0.4f / 0.95f}, {3, 0.3f / 0.95f}, {4, 0.15f / 0.95f}},
         true},
        {{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.9f},
         {{5, 0.9f / 1.5f}, {1, 0.2f / 1.5f}, {2, 0.2f / 1.5f}, {3, 0.2f / 1.5f}},
         true},
        {{0, 0.5f, -1, NAN, 0.5f}, {{1, 0.5f}, {4, 0.5f}}, false},
        {{2, 6}, {{0, 0.25f}, {1, 0.75f}}, false},
        {{0, 0, 0}, {}, false},
    };
    for (const Case& c : cases) {
        float w[4];
        int b[4];
        bool more = model_prune_weights(c.weights.data(), int(c.weights.size()), w, b);
        EXPECT_EQ(more, c.more_than_four);
        float sum = 0;
        for (float x : w)
            sum += x;
        EXPECT_NEAR(sum, 1, 1e-6);
        if (c.kept.empty()) {
            for (float x : w)
                EXPECT_FLOAT_EQ(x, 0.25f);
            continue;
        }
        for (auto [bone, weight] : c.kept) {
            float got = 0;
            for (int k = 0; k < 4; ++k)
                if (b[k] == bone && w[k] > 0) got += w[k];
            EXPECT_NEAR(got, weight, 1e-6) << "bone " << bone;
        }
    }

    JmPart crowded = triangle();
    for (JmVertex& v : crowded.vertices)
        v.weights = {0.1f, 0.4f, 0.3f, 0.15f, 0.05f};
    Model* m = read_text(jm_text({crowded, crowded}, 5));
    ASSERT_NE(m, nullptr);
    // Two parts of three vertices each, and every vertex has five weights, yet exactly two
    // warnings are expected.
    EXPECT_EQ(messages_with("more than 4 bone influences"), 2); // once per part, not per vertex
    model_free(m);
}

// Tangents are unit vectors in every case, even where a vertex's triangles cancel or where no
// triangle uses it.
TEST_F(ModelFiles, TangentsAreNeverZeroOrNaN) {
    JmPart p;
    // A two-sided triangle: the back face's tangent is the front's reversed, so they cancel at every
    // corner; and a vertex no triangle uses.
    JmVertex a, b, c, lone;
    a.p[0] = 0, b.p[0] = 1, c.p[1] = 1;
    a.uv[0] = 0, b.uv[0] = 1, c.uv[1] = 1;
    lone.p[2] = 5;
    lone.n[0] = 0, lone.n[1] = 1, lone.n[2] = 0;
    p.vertices = {a, b, c, lone};
    // The second triangle uses the same corners in reverse order; the lone vertex sits at z 5 with
    // a +y normal.
    p.triangles = {0, 1, 2, 0, 2, 1};
    JmPart degenerate = triangle();
    for (JmVertex& v : degenerate.vertices)
        v.uv[0] = v.uv[1] = 0.5f;
    JmPart collapsed = triangle();
    for (JmVertex& v : collapsed.vertices)
        v.p[0] = v.p[1] = v.p[2] = 3;
    // For each vertex, the tangent must have length 1 within 1e-5 and be perpendicular to that
    // vertex's normal.
    for (const JmPart& part : {p, degenerate, collapsed}) {
        Model* m = read_text(jm_text({part}));
        ASSERT_NE(m, nullptr);
        const ModelSubmesh& s = m->submeshes[0];
        for (int v = 0; v < s.vertex_count; ++v) {
            const float* t = &s.tangents[size_t(v) * 3];
            const float* n = &s.normals[size_t(v) * 3];
            float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            EXPECT_NEAR(length, 1, 1e-5) << "vertex " << v;
            EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0, 1e-5) << "vertex " << v;
        }
        model_free(m);
    }
    // A plain mapping: s runs along x, so the tangent is the x axis.
    Model* m = read_text(jm_text({triangle()}));
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(std::fabs(m->submeshes[0].tangents[0]), 1, 1e-6);
    model_free(m);
}

TEST_F(ModelFiles, SharesByNameAndWarnsOnACaseMismatch) {
    data("rock.jm", jm_text({triangle()}));
    Model* a = load_model("@rock.jm");
    ASSERT_NE(a, nullptr);
    // The second load returns the same pointer, not a second copy.
    EXPECT_EQ(load_model("@rock.jm"), a);
    EXPECT_FALSE(message_shown("case mismatch"));
    // A name differing only in case still resolves to the loaded model, warns, and adds no entry;
    // the model keeps its first spelling.
    EXPECT_EQ(load_model("@Rock.jm"), a);
    EXPECT_TRUE(message_shown("Warning: case mismatch on '@Rock.jm'"));
    EXPECT_EQ(model_count(), 1);
    EXPECT_STREQ(model_name(a), "@rock.jm");
    EXPECT_EQ(load_model("@missing.jm"), nullptr);
}

// Names from track files stay inside the data: no absolute paths, no "..", nothing but regular
// files (a pipe would block the reader).
TEST_F(ModelFiles, RefusesNamesThatLeaveTheData) {
    data("ok/rock.jm", jm_text({triangle()}));
    data("outside.jm", jm_text({triangle()}));
    mkdir((home.data_root() + "folder.jm").c_str(), 0755);
    // The fifo has no writer, so opening it for reading would block the test; the load has to
    // reject it first.
    ASSERT_EQ(mkfifo((home.data_root() + "pipe.jm").c_str(), 0600), 0);
    std::string absolute = home.data_root() + "outside.jm";
    const char* refused[] = {
        absolute.c_str(),
        "@/etc/passwd",
        "@../outside.jm",
        "@ok/../../outside.jm",
        "@ok/..\\..\\outside.jm",
        "@ok//rock.jm",
        "@./ok/rock.jm",
        "@folder.jm",
        "@pipe.jm",
        "@",
        "rock.jm",
    };
    for (const char* name : refused) {
        // Clearing per name keeps the ring from filling across the refusals.
        messages_clear();
        EXPECT_EQ(load_model(name), nullptr) << name;
    }
    EXPECT_NE(load_model("@ok/rock.jm"), nullptr);
}

TEST_F(ModelFiles, AttachesLevelsOfDetailInAscendingOrder) {
    JmPart coarse = triangle();
    data("tracks/x/rock.jm", jm_text({triangle(), triangle()}));
    data("tracks/x/rock_lod5.jm", jm_text({coarse}));
    // Both a plain and a gzip-compressed level file are expected to attach.
    data("tracks/x/rock_lod3.jm.gz", gzip_bytes(jm_text({coarse})));
    data("tracks/x/rock_lodA.jm", jm_text({coarse}));
    // The test expects only two levels, at switch distances 8 and 32, so "lodA" and the unreadable
    // "lod9" add none.
    data("tracks/x/rock_lod9.jm", "not a model");
    Model* m = load_model("@tracks/x/rock.jm");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->lod_next, nullptr);
    EXPECT_FLOAT_EQ(m->lod_next->lod_switch, 8);
    ASSERT_NE(m->lod_next->lod_next, nullptr);
    EXPECT_FLOAT_EQ(m->lod_next->lod_next->lod_switch, 32);
    EXPECT_EQ(m->lod_next->lod_next->lod_next, nullptr);

    // At the default detail a level is used from its switch distance on.
    float camera[3] = {0, 0, 0};
    struct Case {
        float distance;
        float lod_scale, lod_bias;
        float switch_drawn;
    } cases[] = {
        {5, 1, 0, 0},     {8.5f, 1, 0, 8}, {31, 1, 0, 8}, {33, 1, 0, 32},
        {1000, 1, 0, 32}, {5, 1, 50, 32}, // the bias of the lowest detail setting takes the coarsest level at
                                          // once
        {20, 0.2f, 0, 0}, {20, 2, 0, 32},
    };
    for (const Case& c : cases) {
        g_model_options.lod_scale = c.lod_scale;
        g_model_options.lod_bias = c.lod_bias;
        // The camera stays at the origin, so c.distance is the model's distance along -z.
        float position[3] = {0, 0, -c.distance};
        EXPECT_FLOAT_EQ(model_choose_level(m, camera, position)->lod_switch, c.switch_drawn) << c.distance;
    }
}

// Models requested for the current track survive a purge, the old track's others go; models
// loaded before the first track are permanent.
TEST_F(ModelFiles, PurgesByGeneration) {
    for (const char* name : {"a.jm", "b.jm", "c.jm", "d.jm"})
        data(name, jm_text({triangle()}));
    // Raised before the loads; the purge's "deleting model @b.jm" message is expected at this
    // level.
    g_debug_level = 1;
    // Loaded before the first generation advance, so no purge but the full one removes it.
    Model* a = load_model("@a.jm"); // permanent
    model_generation_advance();
    ASSERT_NE(load_model("@b.jm"), nullptr);
    ASSERT_NE(load_model("@c.jm"), nullptr);
    model_generation_advance();
    ASSERT_NE(load_model("@d.jm"), nullptr);
    // Requesting c again puts it in the current generation; b was requested only in the old one,
    // so only b goes, leaving a, c and d.
    Model* c = load_model("@c.jm"); // used again by the new track
    purge_models(false);
    EXPECT_EQ(model_count(), 3);
    EXPECT_TRUE(message_shown("deleting model @b.jm"));
    EXPECT_EQ(load_model("@a.jm"), a);
    EXPECT_EQ(load_model("@c.jm"), c);
    // A full purge removes every model, the permanent one included.
    purge_models(true);
    EXPECT_EQ(model_count(), 0);
}

TEST_F(ModelFiles, ExportsTheFirstPartAsAMesh) {
    Model* m = read_text(jm_text({triangle()}));
    ASSERT_NE(m, nullptr);
    std::string path = home.home / "mesh.pov";
    DataStream* s = stream_open(path.c_str(), "w");
    ASSERT_TRUE(export_model_mesh(m, s));
    stream_close(s);
    // The uv lines show t as stored, already flipped: 0.25 is written as 0.75.
    EXPECT_EQ(read_file(path), "mesh2 {\n"
                               "\tvertex_vectors {\n\t\t3\n"
                               "\t\t<0.000000,0.000000,0.000000>,\n"
                               "\t\t<1.000000,0.000000,0.000000>,\n"
                               "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
                               "\tnormal_vectors {\n\t\t3\n"
                               "\t\t<0.000000,0.000000,1.000000>,\n"
                               "\t\t<0.000000,0.000000,1.000000>,\n"
                               "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
                               "\tuv_vectors {\n\t\t3\n"
                               "\t\t<0.000000,0.750000>,\n"
                               "\t\t<1.000000,0.750000>,\n"
                               "\t\t<0.000000,0.000000>\n\t}\n"
                               "\tface_indices {\n\t\t1\n"
                               "\t\t<0,1,2>\n\t}\n"
                               "}\n");
    model_free(m);
}

} // namespace
