// The editor's effect interfaces (AVX2): definitions, contexts, images and
// parameters that the host implements, and the effect and update interfaces
// that the plug-in implements. The identifier values are ours; the slot
// order of every interface is fixed by the order below.
#pragma once

#include "Platform/avx2/ACF.h"

// ---------------------------------------------------------------------------
// Interface identifiers

inline constexpr acfUID IID_IAVXEffectDefinition = {0xCE90174F, 0xCA9B, 0x4665, {0x95, 0x26, 0x3C, 0x6D, 0xD4, 0x98, 0x06, 0x53}};
inline constexpr acfUID IID_IAVXParameterDefinition = {0xA8957662, 0x7417, 0x4150, {0xBE, 0xF1, 0x69, 0x87, 0x7C, 0x92, 0x3F, 0x53}};
// Identifiers are compared over their full 16 bytes, so both sides must be built with the same
// values; one changed digit makes a query for that interface fail to match.
inline constexpr acfUID IID_IAVXLayoutDefinition = {0x7606B9DD, 0xA6FF, 0x4108, {0x98, 0x51, 0x3F, 0x0F, 0x51, 0xAE, 0xD2, 0x80}};
inline constexpr acfUID IID_IAVXEffect = {0x32D9C193, 0x6ABD, 0x404E, {0x8C, 0x39, 0xA0, 0xAF, 0xED, 0x93, 0x90, 0x2A}};
inline constexpr acfUID IID_IAVXTimeNeighborhood = {0x5B17D22E, 0x0026, 0x429B, {0xBB, 0x43, 0x56, 0x9D, 0x76, 0xC2, 0xF8, 0x4E}};
inline constexpr acfUID IID_IAVXUpdateParams = {0xC7597CAB, 0x4B9F, 0x4397, {0x9B, 0xB1, 0x61, 0x43, 0xD5, 0x3A, 0x99, 0xD3}};
inline constexpr acfUID IID_IAVXParameter = {0x9313B1A0, 0x40D4, 0x4285, {0xAE, 0x9D, 0xDB, 0x5E, 0x61, 0x10, 0x3A, 0x37}};
inline constexpr acfUID IID_IAVXAnimateableParameter = {0x2F1F1F8C, 0x7750, 0x4196, {0x8C, 0x1C, 0xBD, 0x7D, 0x28, 0xA7, 0xC8, 0xF5}};
inline constexpr acfUID IID_IAVXImageInput = {0x87599AD6, 0x2994, 0x4512, {0xB9, 0x30, 0x1B, 0x79, 0x1E, 0x36, 0x64, 0x64}};
inline constexpr acfUID IID_IAVXImage = {0xD27F04B5, 0xD3C5, 0x4143, {0x94, 0x9D, 0x1E, 0x3C, 0x70, 0x43, 0x31, 0x7A}};
inline constexpr acfUID IID_IAVXEffectContext = {0x002D99C0, 0x8648, 0x47AC, {0xB7, 0xD3, 0x5B, 0x99, 0x7D, 0x48, 0xCC, 0x4E}};
inline constexpr acfUID IID_IAVXFrameContext = {0x274362F3, 0x29BC, 0x4547, {0xA3, 0x3A, 0xCA, 0x52, 0xD4, 0x2F, 0xCD, 0x9A}};
inline constexpr acfUID IID_IAVXRenderContext = {0x397FED3F, 0xAA8A, 0x4B95, {0x9F, 0xE3, 0x8B, 0x92, 0x93, 0x66, 0x56, 0xF4}};
inline constexpr acfUID IID_IAVXOutput = {0x6EAF838C, 0xD911, 0x4046, {0x86, 0x2B, 0x6A, 0x38, 0xFB, 0x1D, 0x78, 0xC8}};
inline constexpr acfUID IID_IAVXLayout = {0x0471059F, 0x80F4, 0x4FE6, {0x94, 0x72, 0xF3, 0xCA, 0x63, 0xE5, 0xB7, 0x5E}};

// Behaviour attributes of an effect definition
inline constexpr acfUID AVXATTR_Effect_UpdateParams = {0x1B4525A1, 0x98AC, 0x4782, {0xA4, 0x8F, 0x91, 0xDF, 0xFC, 0x64, 0xA8, 0xE3}};
// The attribute identifiers share the type acfUID with interface, parameter and message
// identifiers, so the compiler cannot catch one passed in place of another.
inline constexpr acfUID AVXATTR_Effect_TransitionOnly = {0x29BD780F, 0xE637, 0x44B6, {0xAA, 0x3F, 0xE9, 0xAA, 0xDB, 0x3D, 0x47, 0x02}};
inline constexpr acfUID AVXATTR_Effect_BothFieldsAtOnce = {0xF384B587, 0x2B97, 0x4D18, {0xBD, 0x46, 0x46, 0x8E, 0xA1, 0x39, 0xD6, 0x3C}};
inline constexpr acfUID AVXATTR_Effect_DynamicEffect = {0xA6DD7733, 0x05AB, 0x48FD, {0x85, 0x45, 0x1D, 0x8C, 0xFB, 0x32, 0x65, 0x76}};
inline constexpr acfUID AVXATTR_Effect_NeighborhoodOperation = {0x74EB51D7, 0x9B32, 0x4D00, {0xAC, 0x1E, 0xEB, 0xEB, 0xE0, 0xE6, 0x02, 0x81}};
inline constexpr acfUID AVXATTR_Effect_SrcFilledAlpha = {0x9767E5D3, 0x6F91, 0x4CD7, {0xA3, 0x95, 0x5A, 0x8A, 0xB4, 0x09, 0x49, 0x0D}};

// Inputs and outputs, key interpolation, host messages to DoUpdate
inline constexpr acfUID AVXInputTypeID_Image = {0x831A442B, 0xA4A9, 0x4D61, {0xB7, 0x8C, 0xC7, 0x12, 0x8E, 0xE1, 0xD0, 0xA9}};
// Input and output images have different type identifiers: IAVXEffectContext::GetInput takes an
// input type, while IAVXOutput::GetImage takes an output type.
inline constexpr acfUID AVXOutputTypeID_Image = {0x2F69ED9F, 0x8BAC, 0x4443, {0xA6, 0x86, 0x69, 0xB4, 0x09, 0x04, 0x09, 0xE6}};
inline constexpr acfUID AVXInterpID_Linear = {0x2C252141, 0xF08F, 0x422E, {0xB0, 0x13, 0xA1, 0xE6, 0x01, 0x37, 0xDF, 0xC3}};
// The interpolation identifiers are arguments for SetKeyInterpolation, which sets the choice for a
// single key.
inline constexpr acfUID AVXInterpID_Hold = {0x3A0FE396, 0x3922, 0x493A, {0x89, 0xDA, 0x3A, 0x92, 0x85, 0x57, 0xF5, 0x79}};
inline constexpr acfUID AVXMessageID_DoUpdate_InitializeLayouts = {0x90C34E78, 0xBAA8, 0x40EC, {0xB3, 0x4F, 0x80, 0x23, 0xB1, 0xEC, 0xE8, 0xFD}};
// Host messages arrive through the same DoUpdate argument as the identifiers of changed controls,
// so a parameter, button or list must not reuse one of these values.
inline constexpr acfUID AVXMessageID_DoUpdate_ReverseAnimation = {0x3C4A9D37, 0x21D8, 0x4420, {0xB9, 0x19, 0x6A, 0x65, 0x8B, 0xB9, 0x44, 0x98}};

// ---------------------------------------------------------------------------
// Definitions (made by the host's component factory, filled by the plug-in)

class IAVXParameterDefinition : public IACFUnknown {
public:
    virtual ACFRESULT Initialize(acfUID const& id, wchar_t const* name, wchar_t const* name2, acfUID const& typeId,
                                 _acfBool animatable, acfUInt32 reserved1, acfUInt32 reserved2,
                                 acfUInt32 reserved3) = 0;
    // The value travels as type, pointer and size. The type must describe what the pointer refers
    // to, since void const* carries no check: a _avx2RGB goes with 24 bytes, a _avx2Point2D with
    // 16. A terminated wide text passes kACFSizeTerminated instead of a length.
    virtual ACFRESULT SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                   void const* value) = 0;
    // The size goes in by value, so the call has no way to report a needed size; the caller must
    // know the type and provide a buffer of that size beforehand.
    virtual ACFRESULT GetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size, void* value) = 0;
};

// Layout definitions form a tree: a group node takes its members through AddChild, and a node for
// a control names its widget and, where it has one, the parameter it edits.
class IAVXLayoutDefinition : public IACFUnknown {
public:
    // widget: one of ACF_WIDGET_*, acfUID_NULL for a group; parameter may be
    // null.
    virtual ACFRESULT Initialize(acfUID const& id, wchar_t const* name, wchar_t const* name2, acfUID const& widget,
                                 IAVXParameterDefinition* parameter) = 0;
    virtual ACFRESULT SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                   void const* value) = 0;
    virtual ACFRESULT AddChild(IAVXLayoutDefinition* child) = 0;
};

// The methods here take slots after those of IACFComponentDefinition, so a change to that base
// moves them as well.
class IAVXEffectDefinition : public IACFComponentDefinition {
public:
    virtual ACFRESULT AddInputLayer(acfUID const& layerId, wchar_t const* name, acfUInt32 flag) = 0;
    virtual ACFRESULT AddOutputLayer(acfUID const& layerId, wchar_t const* name, acfUInt32 flag) = 0;
    virtual ACFRESULT DeclareFormat(acfSInt32 a, acfSInt32 b, acfSInt32 c) = 0;
    virtual ACFRESULT AddLayout(IAVXLayoutDefinition* layout) = 0;
    // The definition passed here is the one set up with its own identifier in Initialize; an
    // effect later asks its context for a parameter by identifier, not by position.
    virtual ACFRESULT AddParameter(IAVXParameterDefinition* parameter) = 0;
};

// ---------------------------------------------------------------------------
// Parameters, images and contexts (the host's)

class IAVXParameter : public IACFUnknown {
public:
    // The value at the render context's current time.
    virtual ACFRESULT GetValue(acfUID const& typeId, void* value, acfUInt32 size) = 0;
    // The order here is type, value, size, as in SetAttribute, and GetValue keeps the same order
    // with a writable buffer.
    virtual ACFRESULT SetValue(acfUID const& typeId, void const* value, acfUInt32 size) = 0;
    // Takes the time explicitly instead of using the render context's. Being a double, it can name
    // a point between two whole frames, such as 12.5.
    virtual ACFRESULT GetValueAtTime(double time, acfUID const& typeId, void* value, acfUInt32 size) = 0;
    virtual ACFRESULT SetValueAtTime(double time, acfUID const& typeId, void const* value, acfUInt32 size) = 0;
    // The caller receives a counted reference and must release it; ACFPtr::Receive provides the
    // place to write it and releases it at the end of the scope.
    virtual ACFRESULT GetDefinition(IAVXParameterDefinition** out) = 0;
    // Reports type and size together, so that a caller can choose a matching buffer before
    // GetValue, for example 16 bytes for a point.
    virtual ACFRESULT GetStoredType(acfUID* typeId, acfUInt32* size) = 0;
    // The component parameters of a point (x, y) or a colour (r, g, b),
    // each a Double.
    virtual ACFRESULT GetComponentParameter(acfUInt32 index, IAVXParameter** out) = 0;
};

// Key access is a separate interface, not derived from IAVXParameter, so a pointer to one cannot
// be cast to the other; it has to be requested with IID_IAVXAnimateableParameter.
class IAVXAnimateableParameter : public IACFUnknown {
public:
    virtual ACFRESULT GetKeyCount(acfUInt32* count) = 0;
    // index -1 without keys; distance = the key's time - time.
    virtual ACFRESULT GetNearestKey(double time, acfSInt32* index, double* distance) = 0;
    // An index from GetNearestKey must be checked for -1 before it is used here. Its distance
    // tells whether the key lies at the wanted time: a key at 10 looked up from 12 gives -2, and 0
    // means an exact hit, whose value can be replaced without adding a key.
    virtual ACFRESULT SetKeyValue(acfSInt32 index, acfUID const& typeId, void const* value, acfUInt32 size) = 0;
    // The new key's index is not handed back; a caller that wants to set its interpolation has to
    // look the index up, for instance with GetNearestKey at the same time.
    virtual ACFRESULT AddKey(double time, acfUID const& typeId, void const* value, acfUInt32 size) = 0;
    virtual ACFRESULT SetKeyInterpolation(acfSInt32 index, acfUID const& interpolation) = 0;
};

class IAVXImage : public IACFUnknown {
public:
    virtual ACFRESULT GetWidth(acfSInt32* width) = 0;
    virtual ACFRESULT GetHeight(acfSInt32* height) = 0;
    // Two host values that travel with the image; the plug-in does not read
    // their meaning.
    virtual ACFRESULT GetProperty1(acfSInt32* value) = 0;
    virtual ACFRESULT GetProperty2(acfSInt32* value) = 0;
    // Must be consulted before rows are read as a picture from top to bottom. In mode 2 with 480
    // rows, rows 0 to 239 hold field 1 and rows 240 to 479 hold field 2, so neighbouring picture
    // lines lie half the image apart.
    virtual ACFRESULT GetFieldMode(_avx2FieldMode* mode) = 0;
    virtual ACFRESULT GetField(_avx2Field* field) = 0;
    virtual ACFRESULT GetPixelAspectRatio(double* ratio) = 0;
    // The distance between rows has to come from here and not from the width, because rows can
    // carry padding; the signed type also leaves room for a negative step.
    virtual ACFRESULT GetRowBytes(acfUInt32 plane, acfSInt32* rowBytes) = 0;
    // Writes a plain memory address, not a counted interface, so there is nothing to release for
    // it.
    virtual ACFRESULT GetPixelAddress(acfUInt32 plane, acfSInt32 x, acfSInt32 y, void** address) = 0;
    virtual ACFRESULT GetBufferSize(acfUInt32* size) = 0;
};

class IAVXImageInput : public IACFUnknown {
public:
    // The caller picks both the field and the storage mode it wants, and receives the image as a
    // new reference that it must release.
    virtual ACFRESULT GetImage(acfSInt32 frame, _avx2Field field, _avx2FieldMode mode, IAVXImage** out) = 0;
};

class IAVXOutput : public IACFUnknown {
public:
    // The iid decides which interface is written through the void**, so the pointer must be used
    // as exactly that type; ACFPtr::ReceiveVoid supplies such a place.
    virtual ACFRESULT GetImage(acfUInt32 index, acfUID const& outputType, acfIID const& iid, void** out) = 0;
};

class IAVXEffectContext : public IACFUnknown {
public:
    // The iid selects the view of the parameter: IID_IAVXParameter for its values,
    // IID_IAVXAnimateableParameter for its keys.
    virtual ACFRESULT GetParameter(acfUID const& id, acfIID const& iid, void** out) = 0;
    virtual ACFRESULT GetInput(acfUInt32 index, acfUID const& inputType, acfIID const& iid, void** out) = 0;
    virtual ACFRESULT GetNumInputs(acfUInt32* count) = 0;
    // Uses the same unit as GetCurrentTime, so time divided by length gives the progress through
    // the effect: 15 of 60 frames is 0.25. A length of zero must be handled before dividing.
    virtual ACFRESULT GetLengthInFrames(acfUInt32* length) = 0;
    virtual ACFRESULT GetSequenceHeight(acfUInt32* height) = 0;
    // Converts frame counts to seconds by division: 50 frames at 25 per second last 2 seconds.
    virtual ACFRESULT GetFrameRate(double* fps) = 0;
};

class IAVXFrameContext : public IACFUnknown {
public:
    // A whole signed frame number, whereas the render context's time is a double.
    virtual ACFRESULT GetFrameIndex(acfSInt32* index) = 0;
};

class IAVXRenderContext : public IACFUnknown {
public:
    // Frames from the effect's start.
    virtual ACFRESULT GetCurrentTime(double* time) = 0;
    virtual ACFRESULT GetField(_avx2Field* field) = 0;
};

// Adds no methods of its own; it gives the layout argument of DoUpdate a distinct pointer type.
class IAVXLayout : public IACFUnknown {};

// ---------------------------------------------------------------------------
// Implemented by the plug-in

class IAVXEffect : public IACFUnknown {
public:
    // The answer goes into value, while the return is a status, so a refused attribute and an
    // attribute that is false are different results.
    virtual ACFRESULT GetEffectAttribute(acfUID const& attribute, IACFValue* value, IAVXEffectContext* context,
                                         void* reserved1, void* reserved2, IAVXFrameContext* frame,
                                         void* reserved3) = 0;
    virtual ACFRESULT InitializeEffect(IAVXEffectContext* context) = 0;
    // Takes a void** where the later calls take a void*: the effect stores its own pointer here
    // and gets it back in the frame calls, Render and EndEffect.
    virtual ACFRESULT BeginEffect(IAVXEffectContext* context, void** userData) = 0;
    virtual ACFRESULT BeginFrameRange(IAVXEffectContext* context, void* userData) = 0;
    virtual ACFRESULT BeginFrame(IAVXEffectContext* context, void* userData, IAVXFrameContext* frame) = 0;
    // Combines what a frame needs: parameters and inputs from context, the frame number from
    // frame, the time and field from render, and the target image from output.
    virtual ACFRESULT Render(IAVXEffectContext* context, void* userData, void* reserved, IAVXFrameContext* frame,
                             void* reserved2, IAVXRenderContext* render, IAVXOutput* output) = 0;
    virtual ACFRESULT EndFrame(IAVXEffectContext* context, void* userData, IAVXFrameContext* frame) = 0;
    virtual ACFRESULT EndFrameRange(IAVXEffectContext* context, void* userData) = 0;
    // The last call that carries userData, which makes it the place to free what BeginEffect
    // allocated.
    virtual ACFRESULT EndEffect(IAVXEffectContext* context, void* userData) = 0;
    // Whether the effect reads frames other than the one being rendered.
    virtual _acfBool NeedsAlternateFrame(acfSInt32 input) = 0;
    virtual ACFRESULT GetInputFrameRange(IAVXEffectContext* context, acfSInt32 input, acfSInt32* first,
                                         acfSInt32* last) = 0;
    virtual ACFRESULT GetOutputFrameRange(IAVXEffectContext* context, acfSInt32* first, acfSInt32* last) = 0;
};

// Repeats three methods of IAVXEffect with the same signatures, so a class that derives from both
// interfaces serves both with one override of each.
class IAVXTimeNeighborhood : public IACFUnknown {
public:
    // Returns a boolean, not a status: ACF_OK is 0 and would read as no, and a failure code is
    // nonzero and would read as yes.
    virtual _acfBool NeedsAlternateFrame(acfSInt32 input) = 0;
    virtual ACFRESULT GetInputFrameRange(IAVXEffectContext* context, acfSInt32 input, acfSInt32* first,
                                         acfSInt32* last) = 0;
    virtual ACFRESULT GetOutputFrameRange(IAVXEffectContext* context, acfSInt32* first, acfSInt32* last) = 0;
};

class IAVXUpdateParams : public IACFUnknown {
public:
    // id: the parameter, button or list that changed, or a host message.
    virtual ACFRESULT DoUpdate(IAVXEffectContext* context, IAVXFrameContext* frame, IAVXRenderContext* render,
                               IAVXLayout* layout, acfUID const& id) = 0;
};
