// The deepest element of a parsed document, walked without recursion, so
// that the tests and the fuzz target can measure documents deeper than the
// parser's own recursion may go.
#pragma once

#include <tinyxml.h>

#include <utility>
#include <vector>

namespace xmltest {

inline int TreeDepth(TiXmlNode const& root)
{
    int deepest = 0;
    std::vector<std::pair<TiXmlNode const*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto const [node, depth] = pending.back();
        pending.pop_back();
        int const here = node->ToElement() ? depth + 1 : depth;
        if (here > deepest)
            deepest = here;
        for (TiXmlNode const* child = node->FirstChild(); child; child = child->NextSibling())
            pending.emplace_back(child, here);
    }
    return deepest;
}

}  // namespace xmltest
