#include "launcher/product_title.h"

namespace gc {

const wchar_t* ProductTitleForChannel(int channel) {
  switch (channel) {
    case 30002: return L"Quellan手游助手";
    case 30010: return L"Sorvu手游模拟器";
    default: return L"Pintora 手游助手";
  }
}

}  // namespace gc
