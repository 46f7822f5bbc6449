// The product title the game center uses for a distribution channel.
#pragma once

namespace gc {

// "Quellan手游助手" for 30002, "Sorvu手游模拟器" for 30010, "Pintora 手游助手" otherwise.
const wchar_t* ProductTitleForChannel(int channel);

}  // namespace gc
