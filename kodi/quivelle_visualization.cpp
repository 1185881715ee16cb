// visualization.quivelle: Quivelle as a Kodi 20 music visualisation
// add-on, chosen in Settings › Player › Music › Visualisation and drawn
// while music plays full screen.
//
// Kodi hands the add-on the sound it plays, as it is heard (Kodi delays
// it to match the output), in blocks of floats with the channels and the
// rate Start() gave; they go, as 48 kHz stereo (FFmpeg's resampler), into
// the engine's SoundFeed, and each Render() shows the newest sound: the
// Visualizer's clock moves on with it, 60 calls a second of song time, and
// the newest call is drawn. The picture is drawn at the add-on's viewport
// in device pixels and uploaded into an OpenGL texture, drawn over the
// viewport one texel a pixel. A new song (Start) starts the spin again.
#include <kodi/addon-instance/Visualization.h>
#include <kodi/gui/gl/GL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/failure.h"
#include "engine/module_loader.h"
#include "engine/private_module.h"
#include "engine/sound_feed.h"
#include "engine/visualizer.h"
#include "player_audio/resampler.h"

namespace {

// The shaders' first lines, for the OpenGL or the GLES Kodi was built for.
#ifdef QUIVELLE_GLES
#define QUIVELLE_SHADER_HEAD "#version 300 es\nprecision mediump float;\n"
#else
#define QUIVELLE_SHADER_HEAD "#version 130\n"
#endif

// A texture over the viewport: positions in clip space, texture
// coordinates with the picture's first row at the top.
const char *vertexShader = QUIVELLE_SHADER_HEAD R"(
in vec2 position;
out vec2 coordinate;
void main() {
    coordinate = vec2((position.x + 1.0) / 2.0, (1.0 - position.y) / 2.0);
    gl_Position = vec4(position, 0.0, 1.0);
})";
// The module's 0x00RRGGBB words, uploaded as BGRA bytes: the colour as it is.
const char *fragmentShader = QUIVELLE_SHADER_HEAD R"(
uniform sampler2D picture;
in vec2 coordinate;
out vec4 colour;
void main() {
    colour = vec4(texture(picture, coordinate).rgb, 1.0);
})";

GLuint compiled(GLenum kind, const char *source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint done = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &done);
    if (done != GL_TRUE) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        kodi::Log(ADDON_LOG_ERROR, "Quivelle: a shader failed: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

class ATTR_DLL_LOCAL QuivelleVisualization : public kodi::addon::CAddonBase,
                                             public kodi::addon::CInstanceVisualization {
  public:
    QuivelleVisualization() = default;
    ~QuivelleVisualization() override { releaseGl(); }

    bool Start(int channels, int samplesPerSec, int, const std::string &) override {
        if (!module_) {
            try {
                module_ = std::make_unique<PrivateModule>(
                    pluginModulePath(reinterpret_cast<const void *>(&compiled)));
            } catch (const Failure &failure) {
                kodi::Log(ADDON_LOG_ERROR, "Quivelle: %s", failure.what());
                return false;
            }
            visualizer_ = std::make_unique<Visualizer>(module_->loaded().descriptor, false);
        }
        channels_ = channels;
        rate_ = samplesPerSec;
        visualizer_->restart();
        feed_.restart();
        return true;
    }

    void AudioData(const float *audio, size_t length) override {
        if (!visualizer_ || channels_ <= 0) return;
        if (!resampler_.convert(audio, static_cast<int>(length) / channels_, rate_, channels_,
                                &feed_) &&
            !refused_) {
            kodi::Log(ADDON_LOG_ERROR, "Quivelle: cannot convert %d Hz, %d channels", rate_,
                      channels_);
            refused_ = true;
        }
    }

    bool IsDirty() override { return visualizer_ && visualizer_->due(feed_.end()); }

    void Render() override {
        if (!visualizer_ || !readyGl()) return;
        const int width = std::max(2, Width()), height = std::max(2, Height());
        if (width != pictureWidth_ || height != pictureHeight_) {
            pictureWidth_ = width;
            pictureHeight_ = height;
            pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         pixels_.data());
            kodi::Log(ADDON_LOG_INFO, "Quivelle: drawing at %dx%d", width, height);
        }
        const HostSurface surface{pixels_.data(), width, height, width};
        const int64_t now = feed_.end();
        glBindTexture(GL_TEXTURE_2D, texture_);
        if (visualizer_->show(feed_.track(), now, surface))
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels_.data());
        feed_.forgetBehind(visualizer_->nextMoment());
        glUseProgram(program_);
        glBindVertexArray(vertices_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glUseProgram(0);
    }

  private:
    // The program, the quad and the texture, made on the first Render(), in
    // Kodi's GL context.
    bool readyGl() {
        if (program_) return true;
        if (glFailed_) return false;
        const GLuint vertex = compiled(GL_VERTEX_SHADER, vertexShader);
        const GLuint fragment = compiled(GL_FRAGMENT_SHADER, fragmentShader);
        if (!vertex || !fragment) {
            glFailed_ = true;
            return false;
        }
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glBindAttribLocation(program_, 0, "position");
        glLinkProgram(program_);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            kodi::Log(ADDON_LOG_ERROR, "Quivelle: the shaders do not link");
            glDeleteProgram(program_);
            program_ = 0;
            glFailed_ = true;
            return false;
        }
        static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vertices_);
        glBindVertexArray(vertices_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // One texel a pixel: nearest, so that the black rows stay rows.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pictureWidth_ = pictureHeight_ = 0;
        return true;
    }

    void releaseGl() {
        if (!program_) return;
        glDeleteTextures(1, &texture_);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertices_);
        glDeleteProgram(program_);
        program_ = 0;
    }

    std::unique_ptr<PrivateModule> module_;
    std::unique_ptr<Visualizer> visualizer_;
    SoundFeed feed_;
    Resampler resampler_;
    int channels_ = 0, rate_ = 0;
    bool refused_ = false;
    std::vector<uint32_t> pixels_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    GLuint program_ = 0, vertices_ = 0, buffer_ = 0, texture_ = 0;
    bool glFailed_ = false;
};

ADDONCREATOR(QuivelleVisualization)
