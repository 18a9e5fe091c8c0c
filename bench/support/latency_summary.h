#pragma once

#include <QString>
#include <algorithm>
#include <vector>

namespace vemra::bench {

// "median …, p90 …, max … (n samples)" of times in milliseconds.
inline QString latencySummary(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("no samples");
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::min(values.size() - 1, std::size_t(q * values.size()))]; };
    return QStringLiteral("median %1 ms, p90 %2 ms, max %3 ms (%4 samples)")
        .arg(at(0.5), 0, 'f', 1)
        .arg(at(0.9), 0, 'f', 1)
        .arg(values.back(), 0, 'f', 1)
        .arg(values.size());
}

} // namespace vemra::bench
