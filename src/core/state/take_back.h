#pragma once

#include "core/state/controller_state.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

namespace rigwell::state {

namespace take_back_detail {

template <typename T>
void takeBackValue(T &now, const T &before, const T &after);
template <typename T, std::size_t N>
void takeBackValue(std::array<T, N> &now, const std::array<T, N> &before, const std::array<T, N> &after);
inline void takeBackValue(SlotRecType &now, const SlotRecType &before, const SlotRecType &after);

template <typename T>
void takeBackValue(T &now, const T &before, const T &after)
{
    if (!(after == before) && now == after)
        now = before;
}

template <typename T, std::size_t N>
void takeBackValue(std::array<T, N> &now, const std::array<T, N> &before, const std::array<T, N> &after)
{
    for (std::size_t i = 0; i < N; ++i)
        takeBackValue(now[i], before[i], after[i]);
}

inline void takeBackValue(SlotRecType &now, const SlotRecType &before, const SlotRecType &after)
{
    takeBackValue(now.RangeCode, before.RangeCode, after.RangeCode);
}

// Every field of the state, in order. A field added to ControllerState stops this from compiling
// until it is counted here, so none is left out of a take-back.
template <typename State>
auto fields(State &s)
{
    auto &[f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61, f62, f63, f64, f65, f66, f67, f68] = s;
    return std::tie(f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61, f62, f63, f64, f65, f66, f67, f68);
}

} // namespace take_back_detail

// Takes back what one step stored: every value that differs between `before` and `after` the step
// and that `now` still holds as the step left it goes back to its value before. Values changed
// since by anything else stay. Arrays are taken back element by element.
inline void takeBack(ControllerState &now, const ControllerState &before, const ControllerState &after)
{
    using namespace take_back_detail;
    auto n = fields(now);
    const auto b = fields(before);
    const auto a = fields(after);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (takeBackValue(std::get<I>(n), std::get<I>(b), std::get<I>(a)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(n)>>{});
}

} // namespace rigwell::state
