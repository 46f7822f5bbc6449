# Build settings of the setup program: the maker's services and registration texts.
# One place; they reach the code through the generated header gc_settings.h.
set(GC_CONFIG_HOST   "cfg.pintoragame.com"  CACHE STRING "Host of the configuration service")
set(GC_STAT_HOST     "stat.pintoragame.com" CACHE STRING "Host of the statistics service")
set(GC_REDIRECT_HOST "go.pintoragame.com"   CACHE STRING "Host of the redirect service")
set(GC_SERVER_PORT   80                     CACHE STRING "Port of the maker's services")
set(GC_HELP_LINK     "http://www.pintoragame.com/" CACHE STRING "Uninstall registration HelpLink")
set(GC_PUBLISHER     "Corvale Interactive Co., Ltd." CACHE STRING "Uninstall registration Publisher")
set(GC_AES_KEY_TEXT  "keep calm plums"      CACHE STRING "Key text of encrypted configuration replies")
set(GC_REFERRER_EXEMPT_SUFFIX ".pintoragame.com" CACHE STRING "Downloads from hosts with this suffix carry no Referer")
set(GC_MAX_BODY_BYTES 16777216 CACHE STRING "Largest response body read into memory (bytes)")
set(GC_REQUEST_DEADLINE_SECONDS 120 CACHE STRING "Longest time one HTTP request may take as a whole")
configure_file(${CMAKE_CURRENT_LIST_DIR}/gc_settings.h.in ${CMAKE_BINARY_DIR}/generated/gc_settings.h @ONLY)
