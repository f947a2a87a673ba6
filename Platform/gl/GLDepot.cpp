// Stand-in for the GL resource manager bundle over Mesa: one EGL display on
// the surfaceless platform, desktop GL compatibility-profile contexts (no
// window, no X server), and the GL objects of the engine's GPU layer.
//
// Fixed rules the engine and the host plug-in rely on:
// - 8-bit formats live in GL_RGBA8, float formats (3, 4, 8, 9) in GL_RGBA32F;
//   uploads and read-backs always use GL_BGRA, so memory bytes B, G, R, A
//   become components r = R, g = G, b = B, a = A and ARGB memory arrives
//   swizzled; the engine's swap flags undo that.
// - Row r of the caller's data is texture row r of the image region.
// - Render targets are framebuffer objects without a depth attachment: the
//   passes draw at one depth with the depth test on and nobody clears depth.
// - Shader records are plain GLSL: stored size = text size = byte count and
//   the hash is the 64-bit FNV-1a of the text; text size 0 marks plain text of
//   the stored size.
// - An EGL context is current on one thread at a time; the caller releases it
//   at the end of every render.
#include "Platform/gl/GLDepotControls.h"
#include "Platform/gl/IResourceManagerGL.h"

// Has to stand before the GL headers: with it glext.h declares the newer functions, such as
// glGenFramebuffers, as callable and not just their pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// C linkage keeps the name unmangled, so that a lookup by name finds it, and the visibility
// exports it even from a library built with hidden symbols.
#define GLDEPOT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---------------------------------------------------------------------------
// Test controls, counts and the call log

struct Controls {
    // How many of the coming calls are made to fail. TakeFailure lowers the number by one for each
    // failure it hands out.
    std::atomic<int> failCreateTexture{0};
    std::atomic<int> failCreateShader{0};
    std::atomic<int> failSetRenderTarget{0};
    std::atomic<bool> refuseVersion3{false};
    // Extra texels in new textures and the place of the image among them. CreateTexture limits the
    // values when it reads them, so they may hold anything.
    std::atomic<int> padX{0}, padY{0}, offsetX{0}, offsetY{0};

    // The first four follow the wrapper objects, from constructor to destructor: one that still
    // has a reference after its Free call stays counted. The framebuffer count follows the GL
    // names instead.
    std::atomic<int> textures{0}, shaders{0}, buffers{0}, queries{0}, framebuffers{0};
    // The second is the highest value the first has reached, not a limit.
    std::atomic<int> contextsInUse{0}, maxContextsInUse{0};
    std::atomic<int> managersAlive{0}, managersCreated{0};

    // The switch is atomic so that LogCall can test it without the lock; the text itself is
    // touched just under logLock.
    std::atomic<bool> logEnabled{false};
    std::mutex logLock;
    std::string log;
};

// The object is not destroyed, because wrappers released while the process shuts down still lower
// their counts in it.
Controls& TheControls()
{
    static Controls* controls = new Controls;  // lives as long as the process
    return *controls;
}

// Uses up one planned failure, if there is one. The exchange succeeds just when nobody changed the
// counter in between, so two threads cannot both take the last one; when it fails, n holds the new
// value and the loop looks again. A counter of 2 gives true twice and then false, and it does not
// drop below zero.
bool TakeFailure(std::atomic<int>& counter)
{
    int n = counter.load();
    while (n > 0) {
        if (counter.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

// Appends one line, such as "SetInt1 name", or the bare operation when the detail is null. The
// order of lines is the order in which threads get the lock.
void LogCall(char const* op, char const* detail = nullptr)
{
    Controls& c = TheControls();
    if (!c.logEnabled.load())
        return;
    std::lock_guard<std::mutex> guard(c.logLock);
    c.log += op;
    if (detail) {
        c.log += ' ';
        c.log += detail;
    }
    c.log += '\n';
}

// ---------------------------------------------------------------------------
// Small GL helpers

void DrainGLErrors()
{
    // Bounded: without a current context some drivers keep reporting.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Reading the error also clears it. Callers run DrainGLErrors before their own GL calls, otherwise
// an older error of the engine would be blamed on them.
bool NoGLError() { return glGetError() == GL_NO_ERROR; }

// The byte is mixed in before the multiplication, which is what sets FNV-1a apart from FNV-1. An
// empty text gives the start value.
uint64_t Fnv1a64(char const* data, std::size_t size)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        // The cast matters for bytes from 0x80 up: a signed char would be extended to 64 bits and
        // flip the upper bits of the hash as well.
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Whole-word search in the extension string.
bool HasExtension(char const* extensions, char const* name)
{
    // A null list is what glGetString gives without a current context. An empty name would match
    // anywhere, so it is refused too.
    if (!extensions || !name || !*name)
        return false;
    std::size_t const n = std::strlen(name);
    // A hit counts when blanks or the ends of the list surround it. Searching GL_EXT_timer finds
    // the start of GL_EXT_timer_query, but the next character is '_', so the search goes on one
    // character later. The test for the list's start comes first, so that p[-1] is not read there.
    for (char const* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
        bool const starts = p == extensions || p[-1] == ' ';
        bool const ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

// The library is opened once and stays open, so the addresses remain valid. If it cannot be
// opened, every lookup gives null and the features that need an entry point are reported as
// absent.
void* GLLibrarySymbol(char const* name)
{
    // eglGetProcAddress answers non-null even for unknown names, so entry
    // points are looked up in the GL library itself.
    static void* handle = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    return handle ? dlsym(handle, name) : nullptr;
}

// Needs a current context, since the extension list belongs to it. The entry points are looked up
// before the flags because two of the flags depend on them.
void FillCapabilities(GLGuard& g)
{
    char const* ext = reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS));
    auto has = [ext](char const* name) { return HasExtension(ext, name); };
    g = GLGuard();
    g.m_pfnDrawArraysInstancedARB = GLLibrarySymbol("glDrawArraysInstancedARB");
    g.m_pfnDrawElementsInstancedARB = GLLibrarySymbol("glDrawElementsInstancedARB");
    g.m_pfnGetQueryObjecti64vEXT = GLLibrarySymbol("glGetQueryObjecti64vEXT");
    g.m_bShaderObjects = has("GL_ARB_shader_objects");
    g.m_bFramebufferObject = has("GL_EXT_framebuffer_object");
    g.m_bMultitexture = has("GL_ARB_multitexture");
    g.m_bBlendColor = has("GL_EXT_blend_color");
    g.m_bBlendMinmax = has("GL_EXT_blend_minmax");
    g.m_bBlendFuncSeparate = has("GL_EXT_blend_func_separate");
    g.m_bBlendEquationSeparate = has("GL_EXT_blend_equation_separate");
    g.m_bFramebufferBlit = has("GL_EXT_framebuffer_blit");
    g.m_bFramebufferMultisample = has("GL_EXT_framebuffer_multisample");
    g.m_bOcclusionQuery = has("GL_ARB_occlusion_query");
    // The flag asks for the extension and for the entry point, so whoever has tested the flag can
    // call through the pointer. GL_ARB_draw_instanced below follows the same rule with two
    // pointers.
    g.m_bTimerQuery = has("GL_EXT_timer_query") && g.m_pfnGetQueryObjecti64vEXT;
    g.m_bPixelBufferObject = has("GL_ARB_pixel_buffer_object");
    g.m_bVertexBufferObject = has("GL_ARB_vertex_buffer_object");
    g.m_bVertexProgram = has("GL_ARB_vertex_program");
    g.m_bATIMeminfo = has("GL_ATI_meminfo");
    g.m_bNVXGPUMemoryInfo = has("GL_NVX_gpu_memory_info");
    g.m_bDrawInstanced =
        has("GL_ARB_draw_instanced") && g.m_pfnDrawArraysInstancedARB && g.m_pfnDrawElementsInstancedARB;
    g.m_bGeometryShader4 = has("GL_EXT_geometry_shader4");
    g.m_bReserved = false;
    g.m_bHalfFloatVertex = has("GL_ARB_half_float_vertex");
}

struct FormatInfo {
    GLenum internalFormat;
    GLenum type;
    int bytesPerPixel;
};

// Gives the storage for a pixel format: four components of one byte make 4 bytes per pixel, four
// floats make 16. On false, out is left as it was, so callers must test the result before using
// it.
bool FormatOf(PixelFormat format, FormatInfo& out)
{
    switch (format) {
    case PixelFormatBGRA8:
    case PixelFormatARGB8:
        out = {GL_RGBA8, GL_UNSIGNED_BYTE, 4};
        return true;
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
    case PixelFormatGPUAlphaLast:
    case PixelFormatGPUAlphaFirst:
        out = {GL_RGBA32F, GL_FLOAT, 16};
        return true;
    default:
        // One-channel formats never reach the GPU path.
        return false;
    }
}

// Saves and restores the pixel-transfer state that uploads and read-backs
// change, so the engine's own state is left as it was.
class PixelStoreScope {
public:
    // Takes the old state first and then sets what a plain memory transfer needs. It needs a
    // current context, and so does the destructor, with the same one still current.
    PixelStoreScope()
    {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_unpackBuffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_packBuffer);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_unpackAlignment);
        // The row lengths are saved here, but the transfer code sets them itself, since they
        // depend on the pitch of its data.
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &m_unpackRowLength);
        glGetIntegerv(GL_PACK_ALIGNMENT, &m_packAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &m_packRowLength);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFramebuffer);
        // With a pixel buffer bound, GL would take the data pointers of the transfers as offsets
        // into that buffer.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // The default alignment of 4 would let GL round the distance between rows; with 1 it is
        // exactly what the row length says.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    }
    ~PixelStoreScope()
    {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_texture));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(m_unpackBuffer));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_packBuffer));
        glPixelStorei(GL_UNPACK_ALIGNMENT, m_unpackAlignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, m_unpackRowLength);
        glPixelStorei(GL_PACK_ALIGNMENT, m_packAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, m_packRowLength);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_readFramebuffer));
    }
    // A copy would restore the saved state a second time, possibly after the engine had changed
    // it.
    PixelStoreScope(PixelStoreScope const&) = delete;
    PixelStoreScope& operator=(PixelStoreScope const&) = delete;

private:
    GLint m_texture = 0, m_unpackBuffer = 0, m_packBuffer = 0;
    GLint m_unpackAlignment = 4, m_unpackRowLength = 0, m_packAlignment = 4, m_packRowLength = 0;
    GLint m_readFramebuffer = 0;
};

// ---------------------------------------------------------------------------
// Reference counting shared by every object handed out

template <class Interface>
class RefCounted : public Interface {
public:
    // The id is the one interface, besides IUnknown, that QueryInterface answers for.
    explicit RefCounted(_GUID const& iid) : m_iid(iid) {}

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, m_iid)) {
            *out = static_cast<Interface*>(this);
            // The pointer handed out carries its own reference, which the caller has to release.
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because the object, and m_refs with it, is gone after
        // the delete.
        ULONG const n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

private:
    _GUID const m_iid;
    // Starts at 1: the reference of whoever created the object. The manager's Free calls drop that
    // one.
    std::atomic<ULONG> m_refs{1};
};

// ---------------------------------------------------------------------------
// Framebuffers of freed textures

// A framebuffer object belongs to the context it was made in and can only be
// deleted while that context is current; one made in a context that is not
// current when its texture is freed waits here until that context is next
// made current.
class PendingFramebuffers {
public:
    static PendingFramebuffers& Instance()
    {
        // Not destroyed at exit, so that a texture freed late in the shutdown still finds the
        // list.
        static PendingFramebuffers* pending = new PendingFramebuffers;  // lives as long as the process
        return *pending;
    }

    // Deletes the framebuffer now if its context is current, else later.
    void Delete(EGLContext context, GLuint framebuffer)
    {
        // With no context current the comparison fails as well, and the framebuffer waits.
        if (context == eglGetCurrentContext()) {
            DeleteNow(framebuffer);
            return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        // Framebuffer names are just meaningful within their context, hence one list for each.
        m_waiting[context].push_back(framebuffer);
    }

    // Deletes what waits for the context, which must be current.
    void DeleteWaitingFor(EGLContext context)
    {
        // The list is taken out under the lock and worked through after it, so no GL call runs
        // while other threads wait.
        std::vector<GLuint> framebuffers;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_waiting.find(context);
            if (found == m_waiting.end())
                return;
            // Taking the names and erasing the entry together means that a later call cannot
            // delete the same name again, which GL may have given to a new framebuffer by then.
            framebuffers.swap(found->second);
            m_waiting.erase(found);
        }
        for (GLuint framebuffer : framebuffers)
            DeleteNow(framebuffer);
    }

private:
    static void DeleteNow(GLuint framebuffer)
    {
        glDeleteFramebuffers(1, &framebuffer);
        // Lowered here and not when the texture is freed, so framebuffers that still wait for
        // their context stay in the count.
        --TheControls().framebuffers;
    }

    std::mutex m_lock;
    std::map<EGLContext, std::vector<GLuint>> m_waiting;
};

// ---------------------------------------------------------------------------
// Contexts

class Context final : public RefCounted<IGLContext> {
public:
    Context(EGLDisplay display, EGLContext context) : RefCounted(IID_GLContext), m_display(display), m_context(context)
    {
    }

    EGLContext Handle() const { return m_context; }

    // Makes the context current on the calling thread and then does the work that had to wait for
    // that: reading the capabilities the first time, and deleting framebuffers left over from
    // freed textures. If EGL refuses, for instance because another thread has the context, neither
    // is done.
    bool MakeCurrent() override
    {
        LogCall("MakeCurrent");
        // The bound API is state of the thread and starts as OpenGL ES, so it is set on each call;
        // it also decides which context eglGetCurrentContext reports.
        eglBindAPI(EGL_OPENGL_API);
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return false;
        // After eglMakeCurrent, because the extension list can be read just from a current
        // context. Done once, so the pointer from GetCapabilities shows the same values later on.
        std::call_once(m_capsOnce, [this] { FillCapabilities(m_caps); });
        PendingFramebuffers::Instance().DeleteWaitingFor(m_context);
        return true;
    }
    bool IsCurrent() const
    {
        eglBindAPI(EGL_OPENGL_API);
        return eglGetCurrentContext() == m_context;
    }
    void Uncurrent()
    {
        // Another context may be current on this thread by now, and that one must stay. Just this
        // context is let go.
        if (IsCurrent())
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // Points into this object and holds defaults until the first successful MakeCurrent.
    GLGuard const* GetCapabilities() override { return &m_caps; }

    bool GetIntegerv(unsigned name, int* out, int count) override
    {
        if (!out || count <= 0)
            return false;
        // GL writes as many values as the name stands for, whatever count says, so they go to a
        // local array first. The name must not stand for more than 16 values, the size of a 4 x 4
        // matrix.
        GLint values[16] = {};
        DrainGLErrors();
        glGetIntegerv(name, values);
        bool const ok = NoGLError();
        // Copied even after an error, when the values are zeros. At most 16 are written: with a
        // count of 20, the last four places of out keep their old content.
        std::copy(values, values + std::min(count, 16), out);
        return ok;
    }
    bool GetFloatv(unsigned name, float* out, int count) override
    {
        if (!out || count <= 0)
            return false;
        // The same room and rules as in GetIntegerv.
        GLfloat values[16] = {};
        DrainGLErrors();
        glGetFloatv(name, values);
        bool const ok = NoGLError();
        std::copy(values, values + std::min(count, 16), out);
        return ok;
    }
    bool Enable(unsigned capability) override
    {
        LogCall("Enable");
        // Old errors are cleared, then one GL call is made and its error becomes the result. The
        // other state setters here work the same way, so false means that GL refused this very
        // call.
        DrainGLErrors();
        glEnable(capability);
        return NoGLError();
    }
    bool Disable(unsigned capability) override
    {
        LogCall("Disable");
        DrainGLErrors();
        glDisable(capability);
        return NoGLError();
    }
    void BlendColor(float r, float g, float b, float a) override
    {
        LogCall("BlendColor");
        glBlendColor(r, g, b, a);
    }
    bool BlendEquationSeparate(unsigned rgb, unsigned alpha) override
    {
        LogCall("BlendEquationSeparate");
        DrainGLErrors();
        glBlendEquationSeparate(rgb, alpha);
        return NoGLError();
    }
    bool BlendFuncSeparate(unsigned srcRGB, unsigned dstRGB, unsigned srcAlpha, unsigned dstAlpha) override
    {
        LogCall("BlendFuncSeparate");
        DrainGLErrors();
        glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
        return NoGLError();
    }
    void DebugMark(bool) override { LogCall("DebugMark"); }
    bool BindBuffer(unsigned target, unsigned buffer) override
    {
        LogCall("BindBuffer");
        DrainGLErrors();
        // Takes a plain GL name, so 0 unbinds whatever is at the target.
        glBindBuffer(target, buffer);
        return NoGLError();
    }

private:
    EGLDisplay m_display;
    EGLContext m_context;
    std::once_flag m_capsOnce;
    GLGuard m_caps;
};

// The process's EGL display and its contexts; made on first use and kept
// until the process ends (the bundle is never unloaded).
class Device {
public:
    // Made once and kept, together with the display and contexts it owns.
    static Device& Instance()
    {
        static Device* device = new Device;
        return *device;
    }

    // Gives the same context on every call once it has been made. If making it fails, m_main stays
    // null and the next call tries again, unlike a failed display, which is remembered.
    Context* MainContext()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!Initialise())
            return nullptr;
        if (!m_main)
            m_main = MakeContext(EGL_NO_CONTEXT);
        return m_main;
    }

    // Makes one context for each context to share with, found again by its EGL handle. The new one
    // shares textures, buffers and programs with the given one, but not framebuffers. A failure is
    // not stored, so it can be tried again.
    Context* SharedWith(EGLContext share)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!Initialise())
            return nullptr;
        auto found = m_shared.find(share);
        if (found != m_shared.end())
            return found->second;
        Context* context = MakeContext(share);
        if (context)
            m_shared[share] = context;
        return context;
    }

private:
    // The caller holds m_lock, which guards the display, the failure mark and the contexts.
    bool Initialise()
    {
        if (m_display != EGL_NO_DISPLAY)
            return true;
        if (m_failed)
            return false;
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            // A failed start is remembered, so later calls fail at once and do not go through the
            // driver again.
            m_failed = true;
            return false;
        }
        // Stored after eglInitialize has succeeded, so a set m_display means a display ready for
        // use.
        m_display = display;
        return true;
    }

    Context* MakeContext(EGLContext share)
    {
        // No version is requested: with an extension removed through
        // MESA_EXTENSION_OVERRIDE a versioned request fails, while the plain
        // request still gives a compatibility context.
        if (!eglBindAPI(EGL_OPENGL_API))
            return nullptr;
        // No config is named because nothing is ever drawn to an EGL surface. EGL_NO_CONTEXT as
        // the share argument gives a context that starts its own group of shared objects.
        EGLContext context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, share, nullptr);
        if (context == EGL_NO_CONTEXT)
            return nullptr;
        return new Context(m_display, context);
    }

    std::mutex m_lock;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    bool m_failed = false;
    Context* m_main = nullptr;
    std::map<EGLContext, Context*> m_shared;
};

// ---------------------------------------------------------------------------
// Textures, buffers, queries

class Texture final : public RefCounted<IGLTexture> {
public:
    // Takes over the GL name. The destructor deletes no GL object, because the last Release may
    // come when no context is current; DeleteGLObjects has to run before.
    Texture(GLuint name, FormatInfo const& format) : RefCounted(IID_GLTexture), m_name(name), m_format(format)
    {
        ++TheControls().textures;
    }
    ~Texture() override { --TheControls().textures; }

    GLuint Name() const { return m_name; }
    FormatInfo const& Format() const { return m_format; }

    bool SetFilter(unsigned filter) override
    {
        LogCall("SetFilter");
        // Filters that use mipmaps are refused: the textures have a single level.
        if (filter != GL_NEAREST && filter != GL_LINEAR)
            return false;
        // Parameters are set through the binding of the active unit, so the engine's texture is
        // put back there afterwards.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        DrainGLErrors();
        glBindTexture(GL_TEXTURE_2D, m_name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
        bool const ok = NoGLError();
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return ok;
    }
    int GetFormat() override { return static_cast<int>(m_format.internalFormat); }
    // False after DeleteGLObjects, while somebody may still hold a reference to the wrapper.
    bool IsValid() override { return m_name != 0; }

    // Framebuffer objects are not shared between contexts, so one is kept per
    // context that drew into the texture.
    GLuint FramebufferForCurrentContext()
    {
        // Finds the framebuffer made earlier for this context or makes one. A context has to be
        // current, since both the key and the new name come from it.
        EGLContext const current = eglGetCurrentContext();
        for (auto const& entry : m_framebuffers) {
            if (entry.first == current)
                return entry.second;
        }
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        ++TheControls().framebuffers;
        GLint previous = 0;
        // Attaching needs the framebuffer bound, so the old binding is put back; binding the
        // result is left to the caller, who also checks that it is complete.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_name, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        m_framebuffers.emplace_back(current, fbo);
        return fbo;
    }

    void DeleteGLObjects()
    {
        // The framebuffers go through the pending list, because some may belong to contexts that
        // are not current now. The texture name is shared between contexts and can be deleted from
        // any one of the group, so that is done directly.
        for (auto const& entry : m_framebuffers)
            PendingFramebuffers::Instance().Delete(entry.first, entry.second);
        m_framebuffers.clear();
        if (m_name)
            glDeleteTextures(1, &m_name);
        // Zero makes IsValid false and a second call do nothing.
        m_name = 0;
    }

private:
    GLuint m_name;
    FormatInfo m_format;
    std::vector<std::pair<EGLContext, GLuint>> m_framebuffers;
};

// The cast is not checked, so the pointer must come from this manager's CreateTexture.
Texture* OurTexture(IGLTexture* texture) { return static_cast<Texture*>(texture); }

class Buffer final : public RefCounted<IGLBuffer> {
public:
    explicit Buffer(GLuint name) : RefCounted(IID_GLBuffer), m_name(name) { ++TheControls().buffers; }
    ~Buffer() override { --TheControls().buffers; }

    // Binds at the target the caller names; the buffer is not tied to the target it was filled
    // through.
    bool Bind(unsigned target) override
    {
        LogCall("BufferBind");
        DrainGLErrors();
        glBindBuffer(target, m_name);
        return NoGLError();
    }
    bool IsValid() override { return m_name != 0; }

    void DeleteGLObjects()
    {
        if (m_name)
            glDeleteBuffers(1, &m_name);
        // The name is forgotten, so a repeated call cannot delete a buffer that got the same
        // number later.
        m_name = 0;
    }

private:
    GLuint m_name;
};

class Query final : public RefCounted<IGLQueryObject> {
public:
    explicit Query(GLuint name) : RefCounted(IID_GLQueryObject), m_name(name) { ++TheControls().queries; }
    // As with textures and buffers, the GL query itself must be deleted before the last reference
    // goes.
    ~Query() override { --TheControls().queries; }

    bool IsValid() override { return m_name != 0; }

    void DeleteGLObjects()
    {
        if (m_name)
            glDeleteQueries(1, &m_name);
        m_name = 0;
    }

private:
    GLuint m_name;
};

// ---------------------------------------------------------------------------
// Programs

bool IsSamplerType(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT:
        return true;
    default:
        return false;
    }
}

// Makes a program current for uniform updates and puts the previous one
// back; the separate-program setters would need GL 4.1, which a context with
// extensions removed through MESA_EXTENSION_OVERRIDE no longer reports.
class CurrentProgramScope {
public:
    explicit CurrentProgramScope(GLuint program)
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previous);
        // If the program is already current, no switch is needed and -1 marks that nothing has to
        // be put back. Program 0 is a real previous state and is restored, hence the test for >= 0
        // in the destructor.
        if (static_cast<GLuint>(m_previous) != program)
            glUseProgram(program);
        else
            m_previous = -1;
    }
    ~CurrentProgramScope()
    {
        if (m_previous >= 0)
            glUseProgram(static_cast<GLuint>(m_previous));
    }
    CurrentProgramScope(CurrentProgramScope const&) = delete;
    CurrentProgramScope& operator=(CurrentProgramScope const&) = delete;

private:
    GLint m_previous = 0;
};

class Shader final : public RefCounted<IGLShader> {
public:
    Shader() : RefCounted(IID_GLShader) { ++TheControls().shaders; }
    ~Shader() override { --TheControls().shaders; }

    // Compiles and links; on failure the log says why.
    bool Build(std::string const& vertex, std::string const& fragment, std::string const& third, std::string& log)
    {
        // Zero marks a stage that is absent or was not reached, and the loops below skip it.
        GLuint stages[3] = {0, 0, 0};
        struct Stage {
            GLenum type;
            char const* label;
            std::string const* text;
        };
        Stage const list[3] = {{GL_VERTEX_SHADER, "vertex", &vertex},
                               {GL_FRAGMENT_SHADER, "fragment", &fragment},
                               {GL_GEOMETRY_SHADER, "third", &third}};
        bool ok = true;
        // Stops at the first stage that does not compile, so the log names one stage only, for
        // example "fragment shader: " followed by the driver's text.
        for (int i = 0; i < 3 && ok; ++i) {
            // An empty text means that the stage is left out, which is how the third one is
            // normally absent.
            if (list[i].text->empty())
                continue;
            stages[i] = glCreateShader(list[i].type);
            char const* source = list[i].text->data();
            // The length goes along, so GL does not look for a terminating zero in the text.
            GLint const length = static_cast<GLint>(list[i].text->size());
            glShaderSource(stages[i], 1, &source, &length);
            glCompileShader(stages[i]);
            GLint compiled = 0;
            glGetShaderiv(stages[i], GL_COMPILE_STATUS, &compiled);
            if (!compiled) {
                log = std::string(list[i].label) + " shader: " + ShaderLog(stages[i]);
                ok = false;
            }
        }
        if (ok) {
            m_program = glCreateProgram();
            for (GLuint stage : stages) {
                if (stage)
                    glAttachShader(m_program, stage);
            }
            glLinkProgram(m_program);
            GLint linked = 0;
            glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
            if (!linked) {
                log = "link: " + ProgramLog(m_program);
                ok = false;
            }
        }
        // Runs on success and on failure. A stage attached to a program is just marked and goes
        // away with the program, while an unattached one is freed right here.
        for (GLuint stage : stages) {
            if (stage)
                glDeleteShader(stage);
        }
        if (!ok) {
            if (m_program)
                glDeleteProgram(m_program);
            // Back to zero, so DeleteGLObjects has nothing to do on a shader that failed.
            m_program = 0;
            return false;
        }
        m_valid = true;
        // Needs the linked program, as uniforms have no locations before linking.
        ReadUniforms();
        return true;
    }

    // Clearing m_valid makes Use and all setters return false from here on, even for holders of
    // another reference.
    void DeleteGLObjects()
    {
        if (m_program)
            glDeleteProgram(m_program);
        m_program = 0;
        m_valid = false;
    }

    bool Use() override
    {
        LogCall("Use");
        if (!m_valid)
            return false;
        DrainGLErrors();
        glUseProgram(m_program);
        return NoGLError();
    }
    bool SetInt1(char const* name, int x) override
    {
        // The setters differ just in the GL call they pass; Set finds the location, makes the
        // program current and reads the error.
        return Set("SetInt1", name, [&](GLint at) { glUniform1i(at, x); });
    }
    bool SetInt2(char const* name, int x, int y) override
    {
        return Set("SetInt2", name, [&](GLint at) { glUniform2i(at, x, y); });
    }
    bool SetFloat1(char const* name, float x) override
    {
        return Set("SetFloat1", name, [&](GLint at) { glUniform1f(at, x); });
    }
    bool SetFloat2(char const* name, float x, float y) override
    {
        return Set("SetFloat2", name, [&](GLint at) { glUniform2f(at, x, y); });
    }
    bool SetFloat3(char const* name, float x, float y, float z) override
    {
        return Set("SetFloat3", name, [&](GLint at) { glUniform3f(at, x, y, z); });
    }
    bool SetMatf3(char const* name, float const* values) override
    {
        // Checked ahead of Set, so a call without values returns false and leaves no line in the
        // log.
        if (!values)
            return false;
        // GL_FALSE means no transposing: the nine values are read column by column.
        return Set("SetMatf3", name,
                   [&](GLint at) { glUniformMatrix3fv(at, 1, GL_FALSE, values); });
    }
    bool SetMatf4(char const* name, float const* values) override
    {
        if (!values)
            return false;
        return Set("SetMatf4", name,
                   [&](GLint at) { glUniformMatrix4fv(at, 1, GL_FALSE, values); });
    }
    bool SetTexture(char const* name, IGLTexture* texture) override
    {
        LogCall("SetTexture", name);
        if (!m_valid || !name || !texture || !texture->IsValid())
            return false;
        // The unit was fixed at link time. A name that is no active sampler, for instance one the
        // linker removed as unused, is not in the map.
        auto const found = m_samplerUnits.find(name);
        if (found == m_samplerUnits.end())
            return false;
        // The active unit is put back, but the texture stays bound on the sampler's unit, because
        // the next draw reads it there.
        GLint active = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        DrainGLErrors();
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(found->second));
        glBindTexture(GL_TEXTURE_2D, OurTexture(texture)->Name());
        glActiveTexture(static_cast<GLenum>(active));
        return NoGLError();
    }
    unsigned GetUniforms(char* records, unsigned capacity) override
    {
        LogCall("GetUniforms");
        unsigned const count = static_cast<unsigned>(m_uniforms.size());
        // Without a buffer the call just answers how many records there are, so a caller can ask
        // first and then make room.
        if (!records)
            return count;
        unsigned const n = std::min(count, capacity);
        for (unsigned i = 0; i < n; ++i) {
            char* record = records + static_cast<std::size_t>(i) * kGLUniformRecordSize;
            // The zeros also end the name. It takes at most the record size less 5 bytes, so one
            // zero remains between the name and the 4 bytes of the type at the end; longer names
            // are cut.
            std::memset(record, 0, kGLUniformRecordSize);
            std::string const& name = m_uniforms[i].first;
            std::memcpy(record, name.data(), std::min<std::size_t>(name.size(), kGLUniformRecordSize - 5));
            int32_t const type = static_cast<int32_t>(m_uniforms[i].second);
            // Copied byte by byte, because a record in the caller's buffer need not be aligned for
            // an integer.
            std::memcpy(record + kGLUniformRecordSize - 4, &type, 4);
        }
        return n;
    }
    bool GetAttribLocation(char const* name, int* location) override
    {
        LogCall("GetAttribLocation", name);
        if (!m_valid || !name)
            return false;
        GLint const at = glGetAttribLocation(m_program, name);
        // The location is stored even when it is -1 for an unknown name; the result tells the two
        // apart.
        if (location)
            *location = at;
        return at >= 0;
    }
    bool IsValid() override { return m_valid; }

private:
    static std::string ShaderLog(GLuint shader)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one character, so that there is a place to point to when the driver has no log.
        // The length GL reports includes the terminating zero, and the resize below cuts it off.
        std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, &text[0]);
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    static std::string ProgramLog(GLuint program)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, &text[0]);
        text.resize(std::strlen(text.c_str()));
        return text;
    }

    // Lists the active uniforms and gives the k-th sampler texture unit k,
    // once, at link time.
    void ReadUniforms()
    {
        // Goes through the uniforms in the order GL lists them. With a sampler, a float and
        // another sampler, the samplers get units 0 and 1, and all three are kept for GetUniforms.
        GLint count = 0, maxLength = 0;
        glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
        glGetProgramiv(m_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
        std::vector<char> name(static_cast<std::size_t>(std::max(maxLength, 1)) + 1);
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(m_program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                               &type, name.data());
            // GL lists an array once, under its name with "[0]" at the end, and the name is kept
            // that way.
            std::string uniform(name.data(), static_cast<std::size_t>(length));
            if (IsSamplerType(type)) {
                GLint const at = glGetUniformLocation(m_program, uniform.c_str());
                // A sampler without a location takes no number, so the units stay without gaps.
                if (at >= 0) {
                    // glUniform1i acts on the current program. The scope ends with this block, so
                    // the engine's program is current again before the next uniform is read.
                    CurrentProgramScope const current(m_program);
                    glUniform1i(at, unit);
                    m_samplerUnits[uniform] = unit++;
                }
            }
            // Comes last because it moves the name away, which the map entry above still needed.
            m_uniforms.emplace_back(std::move(uniform), type);
        }
    }

    // Common path of the setters. The call is logged before any check, so the log also shows calls
    // that fail. False can mean a shader that was not built, a name that is null or not active, or
    // an error from GL.
    template <class Call>
    bool Set(char const* op, char const* name, Call const& call)
    {
        LogCall(op, name);
        if (!m_valid || !name)
            return false;
        // Looked up on each call. The linker drops uniforms the program does not use, and setting
        // one of those gives false without a GL error.
        GLint const at = glGetUniformLocation(m_program, name);
        if (at < 0)
            return false;
        // Restores the engine's program on return, after the error of the call has been read.
        CurrentProgramScope const current(m_program);
        DrainGLErrors();
        call(at);
        // A GLSL type that does not match the setter is an error here.
        return NoGLError();
    }

    GLuint m_program = 0;
    bool m_valid = false;
    std::vector<std::pair<std::string, GLenum>> m_uniforms;
    std::map<std::string, int> m_samplerUnits;
};

// Turns one shader record into GLSL text. Empty data and sizes mean the
// stage is absent.
bool DecodeRecord(char const* label, char const* data, int stored, int text, long long hash, std::string& out,
                  std::string& log)
{
    // Cleared first, so a refused or absent stage leaves an empty text, which Build skips.
    out.clear();
    if (!data)
        return stored == 0 && text == 0;
    if (stored <= 0 || text < 0) {
        log = std::string(label) + " shader: bad record size";
        return false;
    }
    // Plain text carries no check: the stored bytes are taken as they are and the hash is ignored.
    if (text == 0) {
        out.assign(data, static_cast<std::size_t>(stored));
        return true;
    }
    if (text != stored) {
        log = std::string(label) + " shader: shader record size mismatch";
        return false;
    }
    // The hash arrives as a signed number, so one with its top bit set is negative. The cast to
    // unsigned keeps the 64 bits and makes the comparison exact.
    if (Fnv1a64(data, static_cast<std::size_t>(text)) != static_cast<uint64_t>(hash)) {
        log = std::string(label) + " shader: shader record hash mismatch";
        return false;
    }
    out.assign(data, static_cast<std::size_t>(text));
    return true;
}

// ---------------------------------------------------------------------------
// Uploads and read-backs

bool RowsFit(int width, int pitch, int bytesPerPixel)
{
    // Worked out in 64 bits so that a great width times 16 cannot overflow. For 100 pixels of 4
    // bytes a row takes 400: a pitch of 0, 400 or -400 fits, 396 does not. Zero stands for rows
    // without gaps.
    long long const row = static_cast<long long>(width) * bytesPerPixel;
    return pitch == 0 || std::llabs(static_cast<long long>(pitch)) >= row;
}

// Writes rows of BGRA pixels into a rectangle of the texture. The pitch must have passed RowsFit,
// and data points to the row that goes to y, also when the pitch is negative.
void UploadRows(GLuint texture, int x, int y, int width, int height, FormatInfo const& format,
                unsigned char const* data, int pitch)
{
    PixelStoreScope scope;
    glBindTexture(GL_TEXTURE_2D, texture);
    if (pitch == 0)
        pitch = width * format.bytesPerPixel;
    // GL counts the row length in whole pixels and takes no negative one, so a single call works
    // just for a positive pitch that is a multiple of the pixel size. A pitch of 1024 with 4-byte
    // pixels gives a row length of 256.
    if (pitch > 0 && pitch % format.bytesPerPixel == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / format.bytesPerPixel);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, format.type, data);
        return;
    }
    // Any other pitch goes row by row. With a pitch of -400 the third row is read 800 bytes before
    // data.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int r = 0; r < height; ++r) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + r, width, 1, GL_BGRA, format.type,
                        data + static_cast<std::ptrdiff_t>(r) * pitch);
    }
}

// Fills the whole texture, so that a read outside the image region gives magenta and not undefined
// content. In both formats the blue and red components are full and green is zero.
void FillMagenta(GLuint texture, int width, int height, FormatInfo const& format)
{
    // The first factor is widened, so the product is computed as size_t and not as int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * format.bytesPerPixel);
    if (format.type == GL_FLOAT) {
        float const px[4] = {1.0f, 0.0f, 1.0f, 1.0f};  // B, G, R, A
        for (std::size_t i = 0; i < pixels.size(); i += 16)
            std::memcpy(&pixels[i], px, 16);
    } else {
        unsigned char const px[4] = {255, 0, 255, 255};
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            std::memcpy(&pixels[i], px, 4);
    }
    UploadRows(texture, 0, 0, width, height, format, pixels.data(), 0);
}

// Reads the image region through a framebuffer made for this one call, since glReadPixels can
// fetch a part of a texture while glGetTexImage gives all of it. The caller has checked the
// texture, the size and the pitch.
bool ReadRows(TextureParams const& texture, int width, int height, int pitch, unsigned char* out)
{
    Texture* object = OurTexture(texture.pTexture);
    FormatInfo const& format = object->Format();
    PixelStoreScope scope;
    GLuint fbo = 0;
    // Belongs to the current context and is deleted before returning, so it is not kept with the
    // texture and not counted.
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, object->Name(), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        DrainGLErrors();
        if (pitch == 0)
            pitch = width * format.bytesPerPixel;
        // The same choice as in UploadRows: one call when the pitch can be given in whole pixels,
        // else row by row.
        if (pitch > 0 && pitch % format.bytesPerPixel == 0) {
            glPixelStorei(GL_PACK_ROW_LENGTH, pitch / format.bytesPerPixel);
            // The start is the image's place inside the texture, so padding around it is left out.
            glReadPixels(texture.nImageX, texture.nImageY, width, height, GL_BGRA, format.type, out);
        } else {
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            for (int r = 0; r < height; ++r) {
                glReadPixels(texture.nImageX, texture.nImageY + r, width, 1, GL_BGRA, format.type,
                             out + static_cast<std::ptrdiff_t>(r) * pitch);
            }
        }
        ok = NoGLError();
    }
    // Unbound before it is deleted; the scope then binds the engine's read framebuffer again on
    // return.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return ok;
}

bool UsableTexture(TextureParams const& texture)
{
    // The order matters: the pointer is tested before IsValid is called through it.
    return texture.pTexture && texture.pTexture->IsValid() && texture.nImageWidth > 0 && texture.nImageHeight > 0;
}

// ---------------------------------------------------------------------------
// The manager

class Manager final : public IResourceManagerGL3 {
public:
    Manager()
    {
        ++TheControls().managersAlive;
        ++TheControls().managersCreated;
    }
    ~Manager() override { --TheControls().managersAlive; }

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Each interface gets its own cast, because the address may differ between them. IUnknown
        // and the base id give the same pointer, as COM asks of IUnknown. With refuseVersion3 set,
        // the third id falls through to E_NOINTERFACE.
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_ResourceManagerGL))
            *out = static_cast<IResourceManagerGL*>(this);
        else if (IsEqualGUID(id, IID_ResourceManagerGL3) && !TheControls().refuseVersion3.load())
            *out = static_cast<IResourceManagerGL3*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG const n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    // A null argument stands for the main context. The context is not made current here, and the
    // caller gets no reference of its own: each successful call is paired with one ReleaseContext.
    IGLContext* GetSharedContext(void* shareContext) override
    {
        LogCall("GetSharedContext");
        Device& device = Device::Instance();
        Context* context = shareContext ? device.SharedWith(static_cast<EGLContext>(shareContext))
                                        : device.MainContext();
        if (!context)
            return nullptr;
        Controls& c = TheControls();
        int const inUse = ++c.contextsInUse;
        int seen = c.maxContextsInUse.load();
        // Raises the maximum to inUse unless another thread has already set a higher one. A failed
        // exchange loads the present value into seen, and the loop tests again.
        while (inUse > seen && !c.maxContextsInUse.compare_exchange_weak(seen, inUse)) {
        }
        return context;
    }

    void ReleaseContext(IGLContext* context) override
    {
        LogCall("ReleaseContext");
        if (!context)
            return;
        // The context is let go on this thread just if it is current here. It is not destroyed:
        // the Device keeps it and hands it out again.
        static_cast<Context*>(context)->Uncurrent();
        --TheControls().contextsInUse;
    }

    bool SetRenderTarget(IGLContext*, TextureParams const* target, unsigned long samples, bool, bool) override
    {
        LogCall("SetRenderTarget");
        // Comes before any GL call, so a planned failure leaves the bound framebuffer as it was.
        if (TakeFailure(TheControls().failSetRenderTarget))
            return false;
        if (samples > 0)
            return false;  // no multisampled targets here
        if (!target) {
            // Surfaceless: framebuffer 0 is incomplete and draws there are
            // dropped; the engine only uses it to unbind.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return true;
        }
        // Also checks that the texture has not been freed, as a freed one has no GL name to
        // attach.
        if (!UsableTexture(*target))
            return false;
        GLuint const fbo = OurTexture(target->pTexture)->FramebufferForCurrentContext();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Nothing half-made stays bound: after a failure, draws go to framebuffer 0, where
            // they are dropped.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
        return true;
    }

    bool DumpMultisampledRT(IGLContext*, TextureParams const* target) override
    {
        LogCall("DumpMultisampledRT");
        // No target is ever multisampled, so there is nothing to resolve.
        return target && UsableTexture(*target);
    }

    bool DumpTexture(IGLContext*, TextureParams const& texture, int width, int height, int pitch, void* out) override
    {
        LogCall("DumpTexture");
        // The size may be smaller than the image, which reads its first rows and columns, but not
        // larger, so the padding cannot be read through here.
        if (!out || !UsableTexture(texture) || width <= 0 || height <= 0 || width > texture.nImageWidth ||
            height > texture.nImageHeight)
            return false;
        if (!RowsFit(width, pitch, OurTexture(texture.pTexture)->Format().bytesPerPixel))
            return false;
        return ReadRows(texture, width, height, pitch, static_cast<unsigned char*>(out));
    }

    bool DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                             void* plane0, void* plane1, void* plane2, void* plane3) override
    {
        LogCall("DumpTextureToPlanes");
        if (!UsableTexture(texture) || width <= 0 || height <= 0)
            return false;
        int const bpp = OurTexture(texture.pTexture)->Format().bytesPerPixel;
        // The size of one component: 1 byte for the 8-bit formats and 4 for the floats.
        int const element = bpp / 4;
        // The pitch belongs to the planes, which hold one component per pixel. Zero and negative
        // values are refused here, unlike in DumpTexture.
        if (pitch < width * element)
            return false;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * bpp);
        // Reads into a packed block first, which adds a DumpTexture line to the log. That call
        // also checks the size against the image.
        if (!DumpTexture(context, texture, width, height, 0, pixels.data()))
            return false;
        void* const planes[4] = {plane0, plane1, plane2, plane3};
        // The planes follow the order of GL_BGRA: blue, green, red, alpha. A null plane is
        // skipped, so a caller can ask for some of them.
        for (int c = 0; c < 4; ++c) {
            if (!planes[c])
                continue;
            auto* plane = static_cast<unsigned char*>(planes[c]);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // With 8-bit pixels and a width of 2, the red of the pixel at x = 1, y = 1
                    // comes from byte (1 * 2 + 1) * 4 + 2 = 14 and goes to pitch + 1 in its plane.
                    std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * pitch + x * element,
                                &pixels[(static_cast<std::size_t>(y) * width + x) * bpp + c * element], element);
                }
            }
        }
        return true;
    }

    TextureParams CreateTexture(IGLContext*, char const*, int width, int height, PixelFormat format, void* data,
                                int pitch, bool flipped, bool* created) override
    {
        LogCall("CreateTexture");
        if (created)
            *created = false;
        // Stays at its defaults, without a texture, until everything has worked, and is what each
        // failing path returns.
        TextureParams record;
        FormatInfo info{};
        // The planned failure is tested first, so it is used up even by a call that would fail for
        // its arguments. The pitch is checked just when there is data to read.
        if (TakeFailure(TheControls().failCreateTexture) || width <= 0 || height <= 0 || !FormatOf(format, info) ||
            (data && !RowsFit(width, pitch, info.bytesPerPixel)))
            return record;
        Controls const& c = TheControls();
        int const padX = std::max(0, c.padX.load()), padY = std::max(0, c.padY.load());
        // The offset is held within the padding, so the image lies wholly inside the texture. With
        // a padding of 8 and an offset of 10 it becomes 8, and the image ends at the texture's
        // edge.
        int const offsetX = std::clamp(c.offsetX.load(), 0, padX), offsetY = std::clamp(c.offsetY.load(), 0, padY);
        int const textureWidth = width + padX, textureHeight = height + padY;
        // GL refuses a texture beyond its limit with a bare error code: the
        // limit is said here, so that the user learns why a large frame
        // cannot be rendered on the GPU.
        GLint limit = 0;
        // The limit remains 0 if GL does not answer, and then the test is left to GL itself.
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        if (limit > 0 && (textureWidth > limit || textureHeight > limit)) {
            std::fprintf(stderr,
                         "[GLDepot] cannot make a %d x %d texture: the GL makes textures of at most %d x %d texels\n",
                         textureWidth, textureHeight, static_cast<int>(limit), static_cast<int>(limit));
            return record;
        }

        // Also unbinds a pixel unpack buffer: with one bound, the null pointer to glTexImage2D
        // would mean offset 0 in it, not "no data".
        PixelStoreScope scope;
        DrainGLErrors();
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), textureWidth, textureHeight, 0,
                     GL_BGRA, info.type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Says that level 0 is all there is, so the texture is complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Covers all the calls since the drain, running out of memory included. The name is not
        // owned by any object yet, so it is deleted by hand.
        if (!NoGLError()) {
            glDeleteTextures(1, &name);
            return record;
        }
        // Before the upload, because the fill covers the whole texture and would wipe out the
        // image.
        if (padX > 0 || padY > 0)
            FillMagenta(name, textureWidth, textureHeight, info);
        if (data)
            UploadRows(name, offsetX, offsetY, width, height, info, static_cast<unsigned char const*>(data), pitch);

        // From here on the wrapper owns the GL name, and FreeTexture has to give it back.
        record.pTexture = new Texture(name, info);
        record.pfFormat = format;
        record.nTextureWidth = textureWidth;
        record.nTextureHeight = textureHeight;
        // The image size and offset are kept apart from the texture size. With a width of 100,
        // padding of 8 and an offset of 3, the texture is 108 wide and the image covers columns 3
        // to 102.
        record.nImageWidth = width;
        record.nImageHeight = height;
        record.nImageX = offsetX;
        record.nImageY = offsetY;
        record.bFlipped = flipped;
        if (created)
            *created = true;
        return record;
    }

    IGLBuffer* CreateBuffer(IGLContext*, char const*, int size, unsigned usage, void* data, bool* created) override
    {
        LogCall("CreateBuffer");
        if (created)
            *created = false;
        if (size <= 0)
            return nullptr;
        GLint previous = 0;
        // The buffer is filled through the copy target, so the engine's vertex and index bindings
        // are not disturbed, and the copy binding is put back too.
        glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previous);
        DrainGLErrors();
        GLuint name = 0;
        glGenBuffers(1, &name);
        glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        // Null data reserves the memory and leaves its content undefined.
        glBufferData(GL_COPY_WRITE_BUFFER, size, data, usage);
        bool const ok = NoGLError();
        glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previous));
        if (!ok) {
            glDeleteBuffers(1, &name);
            return nullptr;
        }
        if (created)
            *created = true;
        return new Buffer(name);
    }

    IGLQueryObject* CreateQueryObject(IGLContext*, char const*, bool* created) override
    {
        LogCall("CreateQueryObject");
        // The name stays 0 if GL makes none, and the caller then gets null.
        GLuint name = 0;
        glGenQueries(1, &name);
        if (created)
            *created = name != 0;
        return name ? new Query(name) : nullptr;
    }

    IGLShader* CreateShader(IGLContext*, char const* vertexData, char const* fragmentData, char const* thirdData,
                            int vertexStored, int fragmentStored, int thirdStored, int vertexText, int fragmentText,
                            int thirdText, long long vertexHash, long long fragmentHash, long long thirdHash,
                            char* errors, int room) override
    {
        LogCall("CreateShader");
        // An object is returned on failure too, so a non-null result does not mean success: the
        // caller asks IsValid, and frees the object in either case.
        auto* shader = new Shader;
        std::string log, vertex, fragment, third;
        // The checks run in order and the first that refuses leaves its message. The three records
        // are decoded before anything is compiled, so a damaged one reaches no GL call.
        if (TakeFailure(TheControls().failCreateShader)) {
            log = "shader build refused by the test control";
        } else if (!vertexData || !fragmentData) {
            log = "a program needs a vertex and a fragment stage";
        } else if (DecodeRecord("vertex", vertexData, vertexStored, vertexText, vertexHash, vertex, log) &&
                   DecodeRecord("fragment", fragmentData, fragmentStored, fragmentText, fragmentHash, fragment,
                                log) &&
                   DecodeRecord("third", thirdData, thirdStored, thirdText, thirdHash, third, log)) {
            shader->Build(vertex, fragment, third, log);
        }
        // Written on failure only; after a success the caller's buffer is untouched. The message
        // is cut to leave room for its zero: a room of 8 keeps 7 characters.
        if (!shader->IsValid() && errors && room > 0) {
            std::size_t const n = std::min(log.size(), static_cast<std::size_t>(room) - 1);
            std::memcpy(errors, log.data(), n);
            errors[n] = '\0';
        }
        return shader;
    }

    void FreeBuffer(IGLBuffer* buffer) override
    {
        LogCall("FreeBuffer");
        if (!buffer)
            return;
        // The GL object goes first, while the caller's context is current. If others still hold
        // references, they keep a wrapper that says it is not valid.
        static_cast<Buffer*>(buffer)->DeleteGLObjects();
        buffer->Release();
    }

    void FreeTexture(TextureParams& texture) override
    {
        LogCall("FreeTexture");
        if (texture.pTexture) {
            // Needs a current context from the texture's share group for the texture name itself;
            // framebuffers of other contexts are queued.
            OurTexture(texture.pTexture)->DeleteGLObjects();
            texture.pTexture->Release();
        }
        // The caller's record is reset, so freeing it a second time finds no texture. Copies of
        // the record are not changed and still point to the old object.
        texture = TextureParams();
    }

    void FreeQueryObject(IGLQueryObject* query) override
    {
        LogCall("FreeQueryObject");
        if (!query)
            return;
        // The same order as for buffers: delete the GL query, then drop the creator's reference.
        static_cast<Query*>(query)->DeleteGLObjects();
        query->Release();
    }

    void FreeShader(IGLShader* shader) override
    {
        LogCall("FreeShader");
        if (!shader)
            return;
        // Also right for a shader that failed to build, which has no program left to delete.
        static_cast<Shader*>(shader)->DeleteGLObjects();
        shader->Release();
    }

private:
    std::atomic<ULONG> m_refs{1};
};

}  // namespace

// ---------------------------------------------------------------------------
// Exports

GLDEPOT_EXPORT IResourceManagerGL* GetResourceManagerGL() { return new Manager; }

// Sets the number of coming failures and does not add to it, so 0 cancels those still open.
GLDEPOT_EXPORT void GLDepotFailNextCreateTexture(int count) { TheControls().failCreateTexture = count; }
GLDEPOT_EXPORT void GLDepotFailNextCreateShader(int count) { TheControls().failCreateShader = count; }
GLDEPOT_EXPORT void GLDepotFailNextSetRenderTarget(int count) { TheControls().failSetRenderTarget = count; }
GLDEPOT_EXPORT void GLDepotRefuseVersion3(int refuse) { TheControls().refuseVersion3 = refuse != 0; }

GLDEPOT_EXPORT void GLDepotGetCounts(GLDepotCounts* out)
{
    if (!out)
        return;
    // The counters are read one after another, so while other threads work the numbers need not
    // belong to the same moment.
    Controls const& c = TheControls();
    out->nTextures = c.textures.load();
    out->nShaders = c.shaders.load();
    out->nBuffers = c.buffers.load();
    out->nQueries = c.queries.load();
    out->nContextsInUse = c.contextsInUse.load();
    out->nMaxContextsInUse = c.maxContextsInUse.load();
    out->nManagersAlive = c.managersAlive.load();
    out->nManagersCreated = c.managersCreated.load();
    out->nFramebuffers = c.framebuffers.load();
}

GLDEPOT_EXPORT void GLDepotSetTexturePadding(int padX, int padY, int offsetX, int offsetY)
{
    // Applies to textures made from now on; existing ones keep their layout. The four values are
    // stored separately, so no texture should be created on another thread meanwhile.
    Controls& c = TheControls();
    c.padX = padX;
    c.padY = padY;
    c.offsetX = offsetX;
    c.offsetY = offsetY;
}

GLDEPOT_EXPORT void GLDepotEnableCallLog(int enable) { TheControls().logEnabled = enable != 0; }

GLDEPOT_EXPORT unsigned GLDepotGetCallLog(char* buffer, unsigned size)
{
    Controls& c = TheControls();
    // Held for the copy and the length, so both describe the same text.
    std::lock_guard<std::mutex> guard(c.logLock);
    if (buffer && size > 0) {
        // Copies what fits and ends it with a zero. The result is the full length without that
        // zero, so a result of size or more means the text was cut; a call with null gives the
        // length to allocate, plus one.
        std::size_t const n = std::min<std::size_t>(c.log.size(), size - 1);
        std::memcpy(buffer, c.log.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<unsigned>(c.log.size());
}

GLDEPOT_EXPORT void GLDepotClearCallLog()
{
    Controls& c = TheControls();
    std::lock_guard<std::mutex> guard(c.logLock);
    c.log.clear();
}

GLDEPOT_EXPORT void GLDepotResetControls()
{
    // Puts the test controls back and empties the log. The object counts and the highest number of
    // contexts in use are left alone, since they describe objects that may still exist.
    Controls& c = TheControls();
    c.failCreateTexture = 0;
    c.failCreateShader = 0;
    c.failSetRenderTarget = 0;
    c.refuseVersion3 = false;
    c.padX = c.padY = c.offsetX = c.offsetY = 0;
    // Switched off before the text is cleared, so calls that start afterwards add nothing.
    c.logEnabled = false;
    std::lock_guard<std::mutex> guard(c.logLock);
    c.log.clear();
}
