#pragma once

#include <QString>
#include <algorithm>
#include <vector>

namespace vemra::bench {

// The value below which a share `q` of the (sorted) values lies.
inline double quantileOf(const std::vector<double>& sorted, double q)
{
    return sorted[std::min(sorted.size() - 1, std::size_t(q * double(sorted.size())))];
}

inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : quantileOf(values, 0.5);
}

// "median …, p90 …, max … (n samples)" of times in milliseconds.
inline QString latencySummary(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("no samples");
    std::sort(values.begin(), values.end());
    return QStringLiteral("median %1 ms, p90 %2 ms, max %3 ms (%4 samples)")
        .arg(quantileOf(values, 0.5), 0, 'f', 1)
        .arg(quantileOf(values, 0.9), 0, 'f', 1)
        .arg(values.back(), 0, 'f', 1)
        .arg(values.size());
}

} // namespace vemra::bench
