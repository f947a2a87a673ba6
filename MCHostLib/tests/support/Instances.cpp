/*
 * Finds an effect by name, creates it and makes it ready to render, and sets its parameters by
 * name. Failures are reported through the test framework.
 */
#include "MCHostLib/tests/support/Instances.h"

#include <gtest/gtest.h>

namespace mchosttest {

std::unique_ptr<avxhost::EffectInstance> Instance(avxhost::Editor& editor, std::wstring const& name,
                                                  unsigned inputs, unsigned length)
{
    avxhost::ComponentRecord const* record = editor.FindEffect(name);
    EXPECT_NE(record, nullptr) << avxhost::Narrow(name) << " is not registered";
    if (!record)
        return nullptr;
    ACFRESULT status = ACF_OK;
    std::unique_ptr<avxhost::EffectInstance> effect = editor.CreateInstance(*record, &status);
    EXPECT_EQ(status, ACF_OK);
    if (!effect)
        return nullptr;
    // The clip is set before Initialize. A failed Initialize is recorded, but the instance is
    // still returned, so callers need to check only for null.
    effect->SetClip({inputs, length, 25.0, 0});
    EXPECT_EQ(effect->Initialize(), ACF_OK);
    return effect;
}

void Set(avxhost::EffectInstance& effect, std::wstring const& name, std::vector<double> const& values)
{
    avxhost::ParameterRecord const* record = effect.Parameters().FindByName(name);
    // ASSERT leaves this function only; the calling test carries on, already marked as failed.
    ASSERT_NE(record, nullptr) << avxhost::Narrow(name);
    ASSERT_TRUE(effect.Parameters().SetConstant(record->id, values)) << avxhost::Narrow(name);
}

}  // namespace mchosttest
