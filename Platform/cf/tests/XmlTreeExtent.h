// The deepest element of a parsed document and the most attributes on one
// element, walked without recursion, so that the tests and the fuzz target
// can measure documents deeper than the parser's own recursion may go.
#pragma once

#include <tinyxml.h>

#include <utility>
#include <vector>

namespace xmltest {

// Calls visit(node, depth) for every node under root, root included; an
// element counts as one level deeper than its parent.
template <typename Visit>
void Walk(TiXmlNode const& root, Visit visit)
{
    std::vector<std::pair<TiXmlNode const*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto const [node, depth] = pending.back();
        pending.pop_back();
        int const here = node->ToElement() ? depth + 1 : depth;
        visit(*node, here);
        for (TiXmlNode const* child = node->FirstChild(); child; child = child->NextSibling())
            pending.emplace_back(child, here);
    }
}

inline int TreeDepth(TiXmlNode const& root)
{
    int deepest = 0;
    Walk(root, [&](TiXmlNode const&, int depth) {
        if (depth > deepest)
            deepest = depth;
    });
    return deepest;
}

inline int MostAttributes(TiXmlNode const& root)
{
    int most = 0;
    Walk(root, [&](TiXmlNode const& node, int) {
        TiXmlElement const* element = node.ToElement();
        if (!element)
            return;
        int count = 0;
        for (TiXmlAttribute const* a = element->FirstAttribute(); a; a = a->Next())
            ++count;
        if (count > most)
            most = count;
    });
    return most;
}

}  // namespace xmltest
