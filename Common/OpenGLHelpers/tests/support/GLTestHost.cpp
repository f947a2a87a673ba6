/*
 * Binds the exports of the GL manager bundle and puts a host for GPU tests on top of them. The
 * host takes its manager from the loaded bundle, and Begin borrows the manager's shared context,
 * which End gives back. Resource calls go on to the manager and mostly return false when there is
 * none, while parameters, the host name and the last shader log live in the host itself.
 * MakeTexture, Read and GetEffectCaps use the held context, so they belong between Begin and End;
 * the interface calls take whichever context the caller passes.
 */
#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include "Common/OpenGLHelpers/GPUCaps.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef RB_GLDEPOT_PATH
#error "RB_GLDEPOT_PATH names the GL manager bundle's executable"
#endif

namespace gltest {

namespace {

// Proc is deduced from the field passed as out, so the cast takes its function type from there;
// nothing checks that the export really has that signature.
template <class Proc>
void Bind(void* handle, char const* name, Proc& out)
{
    out = reinterpret_cast<Proc>(dlsym(handle, name));
    // Stopping here names the absent export, where a null pointer would crash later inside some
    // test.
    if (!out) {
        std::fprintf(stderr, "GL manager bundle lacks %s\n", name);
        std::abort();
    }
}

GLDepot LoadDepot()
{
    GLDepot depot;
    // RTLD_NOW resolves the bundle's undefined functions at once, so a missing one fails here and
    // not at a first call. RTLD_LOCAL keeps its symbols out of later lookups. The handle is not
    // closed, because the function pointers must stay valid.
    void* handle = dlopen(RB_GLDEPOT_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", RB_GLDEPOT_PATH, dlerror());
        std::abort();
    }
    Bind(handle, "GetResourceManagerGL", depot.GetResourceManagerGL);
    Bind(handle, "GLDepotFailNextCreateTexture", depot.FailNextCreateTexture);
    Bind(handle, "GLDepotFailNextCreateShader", depot.FailNextCreateShader);
    Bind(handle, "GLDepotFailNextSetRenderTarget", depot.FailNextSetRenderTarget);
    Bind(handle, "GLDepotRefuseVersion3", depot.RefuseVersion3);
    Bind(handle, "GLDepotGetCounts", depot.GetCounts);
    Bind(handle, "GLDepotSetTexturePadding", depot.SetTexturePadding);
    Bind(handle, "GLDepotEnableCallLog", depot.EnableCallLog);
    Bind(handle, "GLDepotGetCallLog", depot.GetCallLogText);
    Bind(handle, "GLDepotClearCallLog", depot.ClearCallLog);
    Bind(handle, "GLDepotResetControls", depot.ResetControls);
    return depot;
}

}  // namespace

GLDepotCounts GLDepot::Counts() const
{
    GLDepotCounts counts{};
    GetCounts(&counts);
    return counts;
}

std::string GLDepot::CallLog() const
{
    // The first call, without a buffer, only asks for the length. The second needs one more byte
    // for the terminator, which the resize then drops: a log of 5 characters is read into 6 bytes
    // and returned as 5.
    unsigned const n = GetCallLogText(nullptr, 0);
    std::string text(n + 1, '\0');
    GetCallLogText(&text[0], n + 1);
    text.resize(n);
    return text;
}

GLDepot const& Depot()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static GLDepot const depot = LoadDepot();
    return depot;
}

int BytesPerPixel(PixelFormat format)
{
    // Any format other than the two 8-bit ones counts as four floats, 16 bytes, so a format with
    // fewer channels would get a wrong size here.
    return format == PixelFormatBGRA8 || format == PixelFormatARGB8 ? 4 : 16;
}

GLTestHost::GLTestHost(char const* hostName) : m_manager(Depot().GetResourceManagerGL())
{
    SetHostName(hostName);
}

GLTestHost::~GLTestHost()
{
    // The context goes back through the manager, so this must come before the manager's own
    // reference is dropped.
    End();
    if (m_manager)
        m_manager->Release();
}

void GLTestHost::SetHostName(char const* name)
{
    // A std::string cannot hold null, so the flag remembers it and GetHostInfo can report a null
    // name apart from an empty one.
    m_hasName = name != nullptr;
    m_hostName = name ? name : "";
}

bool GLTestHost::Begin()
{
    // A repeated Begin keeps the context already held, so a single End balances any number of
    // them.
    if (m_context)
        return true;
    if (!m_manager)
        return false;
    m_context = m_manager->GetSharedContext(nullptr);
    if (!m_context)
        return false;
    // On failure the context is returned and cleared, so End does not release it a second time.
    if (!m_context->MakeCurrent()) {
        m_manager->ReleaseContext(m_context);
        m_context = nullptr;
        return false;
    }
    return true;
}

void GLTestHost::End()
{
    if (!m_context)
        return;
    // Flushed while the context is still held, since GL calls act on the current context.
    glFlush();
    m_manager->ReleaseContext(m_context);
    m_context = nullptr;
}

TextureParams GLTestHost::MakeTexture(int width, int height, PixelFormat format, void const* data, int pitch)
{
    TextureParams texture;
    // The result is dropped, so a caller has to look at pTexture to learn of a failure. The cast
    // is there because the interface takes plain void*.
    CreateTexture(m_context, &texture, nullptr, width, height, format, const_cast<void*>(data), pitch, nullptr);
    return texture;
}

bool GLTestHost::Read(TextureParams const& texture, void* out, int pitch)
{
    return DumpTexture(m_context, texture, texture.nImageWidth, texture.nImageHeight, pitch, out);
}

HRESULT GLTestHost::QueryInterface(_GUID const& id, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // With SetOfferGL(false) both GL ids are refused with E_NOINTERFACE, while IUnknown and the
    // plain host id still succeed.
    bool const gl = IsEqualGUID(id, IID_VideoHostGL) || IsEqualGUID(id, IID_VideoHostGL2);
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_VideoHost) || (gl && m_offerGL))
        *out = static_cast<IVideoHostGL2*>(this);
    if (!*out)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

void GLTestHost::GetParam(unsigned index, EffectParam* out, ParamType type)
{
    if (!out)
        return;
    auto const found = m_params.find(index);
    if (found != m_params.end()) {
        *out = found->second;
    } else {
        // An index that was never set reads as all zeros, not as an error.
        std::memset(out, 0, sizeof(*out));
    }
    // Set last, so the requested type replaces the stored one; the value itself is not converted.
    out->Type = type;
}

void GLTestHost::SetParam(unsigned index, EffectParam* value, bool)
{
    if (value)
        m_params[index] = *value;
}

void* GLTestHost::GetFrame(RenderInfo*, FrameParams*) { return nullptr; }
void GLTestHost::ReleaseFrame(void*, FrameParams*) {}
void GLTestHost::OnCustomUIEvent(UICallbackParams*) {}

HostInfo GLTestHost::GetHostInfo()
{
    HostInfo info{};
    // The pointers lead into this host's own strings, so they hold only until the name changes or
    // the host goes.
    info.pHostName = m_hasName ? &m_hostName[0] : nullptr;
    info.pHelpFile = &m_helpFile[0];
    return info;
}

bool GLTestHost::CreateTexture(IGLContext* context, TextureParams* texture, char const* name, int width, int height,
                               PixelFormat format, void* data, int pitch, bool* created)
{
    if (!texture || !m_manager)
        return false;
    *texture = m_manager->CreateTexture(context, name, width, height, format, data, pitch, false, created);
    return texture->pTexture != nullptr;
}

bool GLTestHost::CreateBuffer(IGLContext* context, IGLBuffer*& buffer, char const* name, int size, unsigned usage,
                              void* data, bool* created)
{
    buffer = m_manager ? m_manager->CreateBuffer(context, name, size, usage, data, created) : nullptr;
    // False can come with a non-null buffer, when the manager returned an object that is not
    // valid.
    return buffer && buffer->IsValid();
}

bool GLTestHost::CreateQueryObject(IGLContext* context, IGLQueryObject*& query, char const* name, bool* created)
{
    query = m_manager ? m_manager->CreateQueryObject(context, name, created) : nullptr;
    return query && query->IsValid();
}

bool GLTestHost::CreateShader(IGLContext* context, IGLShader*& shader, char const* vertexData,
                              char const* fragmentData, char const* thirdData, int vertexStored, int fragmentStored,
                              int thirdStored, int vertexText, int fragmentText, int thirdText, long long vertexHash,
                              long long fragmentHash, long long thirdHash)
{
    if (!m_manager)
        return false;
    // Zero-filled and passed as one byte shorter than it is, so the last byte stays a terminator
    // however long the log.
    char errors[1024] = {};
    shader = m_manager->CreateShader(context, vertexData, fragmentData, thirdData, vertexStored, fragmentStored,
                                     thirdStored, vertexText, fragmentText, thirdText, vertexHash, fragmentHash,
                                     thirdHash, errors, 1023);
    bool const ok = shader && shader->IsValid();
    // A success leaves the earlier log in place, so the text may belong to an older failure.
    if (!ok)
        m_lastShaderLog = errors;
    return ok;
}

void GLTestHost::FreeBuffer(IGLBuffer* buffer)
{
    if (m_manager)
        m_manager->FreeBuffer(buffer);
}

void GLTestHost::FreeTexture(TextureParams& texture)
{
    if (m_manager)
        m_manager->FreeTexture(texture);
}

void GLTestHost::FreeQueryObject(IGLQueryObject* query)
{
    if (m_manager)
        m_manager->FreeQueryObject(query);
}

void GLTestHost::FreeShader(IGLShader* shader)
{
    if (m_manager)
        m_manager->FreeShader(shader);
}

bool GLTestHost::SetRenderTarget(IGLContext* context, TextureParams const* target, unsigned long samples,
                                 bool flag1, bool flag2)
{
    if (!m_manager || !m_manager->SetRenderTarget(context, target, samples, flag1, flag2))
        return false;
    // The viewport follows the target's image region, offset included, and only after the target
    // was accepted. A null target leaves the viewport as it was.
    if (target)
        glViewport(target->nImageX, target->nImageY, target->nImageWidth, target->nImageHeight);
    return true;
}

bool GLTestHost::DumpMultisampledRT(IGLContext* context, TextureParams const* target)
{
    return target && m_manager && m_manager->DumpMultisampledRT(context, target);
}

bool GLTestHost::DumpTexture(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                             void* out)
{
    return m_manager && m_manager->DumpTexture(context, texture, width, height, pitch, out);
}

bool GLTestHost::GetEffectCaps(IVideoEffect* effect, GPUCaps& caps)
{
    if (!effect || !m_context)
        return false;
    void* out = nullptr;
    if (effect->QueryInterface(IID_VideoGPUEffect, &out) != S_OK || !out)
        return false;
    auto* gpu = static_cast<IVideoGPUEffect*>(out);
    // The cast above relies on QueryInterface storing exactly an IVideoGPUEffect pointer, as
    // FakeGPUEffect does. The reference it added is dropped once the caps are read.
    bool const ok = gpu->GetGPUCaps(this, m_context, &caps, kGPUCapsSize);
    gpu->Release();
    return ok;
}

unsigned GLTestHost::GetGPULog(unsigned, char* buffer, unsigned size)
{
    // An empty text is still terminated, so the caller can print the buffer.
    if (buffer && size > 0)
        buffer[0] = '\0';
    return 0;
}

bool GLTestHost::DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height,
                                     int pitch, void* plane0, void* plane1, void* plane2, void* plane3)
{
    void* out = nullptr;
    // The plane read-back belongs to the manager's third interface, so a manager that does not
    // offer it makes this return false.
    if (!m_manager || m_manager->QueryInterface(IID_ResourceManagerGL3, &out) != S_OK || !out)
        return false;
    auto* v3 = static_cast<IResourceManagerGL3*>(out);
    bool const ok = v3->DumpTextureToPlanes(context, texture, width, height, pitch, plane0, plane1, plane2, plane3);
    v3->Release();
    return ok;
}

}  // namespace gltest
