// Leaks on purpose through WebKitGTK's JavaScript engine, as RB_LEAK_PROBE
// asks: a value never unreferenced, or a block dropped by our code that a
// script calls; the clean form of each case gives everything back.
#include "tests/lsan/Probe.h"

#include <jsc/jsc.h>

#include <cstdio>

namespace {

bool g_clean = false;

__attribute__((noinline)) void ForgetValue(JSCContext* context)
{
    JSCValue* value = jsc_value_new_string(context, "kept by nobody");
    if (g_clean) g_object_unref(value);
}

void CalledByScript(gpointer) { leakprobe::DropBlock(g_clean); }

__attribute__((noinline)) void RunScript(JSCContext* context)
{
    JSCValue* function =
        jsc_value_new_function(context, "drop", G_CALLBACK(CalledByScript), nullptr, nullptr, G_TYPE_NONE, 0);
    jsc_context_set_value(context, "drop", function);
    g_object_unref(function);
    JSCValue* result = jsc_context_evaluate(context, "drop();", -1);
    g_object_unref(result);
}

}  // namespace

int main()
{
    const leakprobe::Case c = leakprobe::CurrentCase();
    g_clean = c.clean;
    JSCContext* context = jsc_context_new();
    if (c.name == "jsc-value") {
        ForgetValue(context);
    } else if (c.name == "jsc-callback") {
        RunScript(context);
    } else {
        std::fprintf(stderr, "no such case: %s\n", c.name.c_str());
        return 2;
    }
    g_object_unref(context);
    return 0;
}
