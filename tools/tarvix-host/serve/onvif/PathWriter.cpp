// The path writer of the nested ONVIF settings and options.
#include "PathWriter.h"

namespace onvif {

namespace {

// The answers' settings run to a few kilobytes.
constexpr size_t kExpectedBytes = 4096;

// Calls part(name) for each parent of the leaf, outermost first.
template <typename Part>
void forEachParent(std::string_view path, Part part)
{
    for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1)
        part(path.substr(start, slash - start));
}

} // namespace

void PathWriter::leaf(std::string_view path, std::string_view elements)
{
    if (m_xml.empty())
        m_xml.reserve(kExpectedBytes);
    size_t shared = 0;
    bool sharing = true;
    forEachParent(path, [this, &shared, &sharing](std::string_view parent) {
        sharing = sharing && shared < m_open.size() && m_open[shared] == parent;
        shared += sharing ? 1 : 0;
    });
    while (m_open.size() > shared) {
        m_xml.append("</tt:").append(m_open.back()).append(">");
        m_open.pop_back();
    }
    size_t depth = 0;
    forEachParent(path, [this, shared, &depth](std::string_view parent) {
        if (depth++ < shared)
            return;
        m_xml.append("<tt:").append(parent).append(">");
        m_open.push_back(parent);
    });
    m_xml.append(elements);
}

std::string PathWriter::finish()
{
    leaf("", "");
    return std::move(m_xml);
}

} // namespace onvif
