# Build settings: the maker's addresses and the notice texts. Neutral defaults; no secret here.
set(QUILMET_WEB_ADDRESS "https://quilmet.example.org" CACHE STRING "Maker's web address")
set(QUILMET_CONTACT_ADDRESS "contact@quilmet.example.org" CACHE STRING "Maker's contact address")
set(QUILMET_BANNER_NOTICE "Quilmet 是开放源代码的免费软件，官方网站：" CACHE STRING
    "Banner line 1: the open-source notice, followed by the web address")
set(QUILMET_BANNER_CALL "诚邀合作伙伴与志愿者加入，联系邮箱：" CACHE STRING
    "Banner line 2: the call for partners and volunteers, followed by the contact address")
set(QUILMET_RIGHTS_TITLE "Quilcrypt 公钥密码引擎" CACHE STRING "Title of the engine's rights notice")
set(QUILMET_RIGHTS_LINE "Quilcrypt 1.0.1 版权所有 (C) Quilmet 开发组，保留所有权利。"
    CACHE STRING "Rights line of the engine's rights notice")
set(QUILMET_PRODUCT_RIGHTS_LINE "Quilmet ${PROJECT_VERSION} 版权所有 (C) Quilmet 开发组" CACHE STRING
    "Rights line of the tools' banners, naming the product")
set(QUILMET_SALE_TITLE "Quilcrypt 算法转让" CACHE STRING "Title of the sales offer")
set(QUILMET_SALE_PRICE "本算法整体转让，转让价格面议。" CACHE STRING "Sales offer: the price")
set(QUILMET_SALE_BASIS "价格按算法公开评测的结果与市场行情调整。" CACHE STRING
    "Sales offer: how the price is adjusted")

# The system public table that ships as sys/sysk, and the digest the main program expects of it.
# The repository carries a development system key; a real deployment sets its own table and
# digest.
set(QUILMET_SYSK_FILE "${CMAKE_SOURCE_DIR}/data/sysk" CACHE FILEPATH "System public table (sys/sysk)")
file(MD5 "${QUILMET_SYSK_FILE}" quilmet_sysk_md5)
set(QUILMET_SYSK_MD5 "${quilmet_sysk_md5}" CACHE STRING
    "Expected MD5 of sys/sysk, 32 hex digits (default: the digest of QUILMET_SYSK_FILE)")
if(NOT QUILMET_SYSK_MD5 MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "QUILMET_SYSK_MD5 must be 32 hexadecimal digits")
endif()
string(LENGTH "${QUILMET_SYSK_MD5}" quilmet_sysk_md5_length)
if(NOT quilmet_sysk_md5_length EQUAL 32)
  message(FATAL_ERROR "QUILMET_SYSK_MD5 must be 32 hexadecimal digits")
endif()
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " QS_SYSK_MD5_BYTES "${QUILMET_SYSK_MD5}")
configure_file("${QUILMET_SYSK_FILE}" "${QUILMET_SYS_DIR}/sysk" COPYONLY)

# The time tool's ten Time Protocol (RFC 868) servers, IPv4 addresses in the order they are asked,
# and the port asked on each. The defaults are servers of NIST's public time service.
set(quilmet_nist_time_servers 129.6.15.28 129.6.15.29 129.6.15.30 129.6.15.27 129.6.15.26
    132.163.97.1 132.163.97.2 132.163.97.3 132.163.97.4 132.163.97.6)
set(QUILMET_TIME_SERVERS "${quilmet_nist_time_servers}" CACHE STRING
    "Time tool: ten IPv4 addresses of Time Protocol servers, separated by ;")
set(QUILMET_TIME_PORT 37 CACHE STRING "Time tool: the servers' UDP port (the Time Protocol's is 37)")
list(LENGTH QUILMET_TIME_SERVERS quilmet_time_server_count)
if(NOT quilmet_time_server_count EQUAL 10)
  message(FATAL_ERROR "QUILMET_TIME_SERVERS must list ten IPv4 addresses, separated by ;")
endif()
set(QS_TIME_SERVERS "")
set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
foreach(address IN LISTS QUILMET_TIME_SERVERS)
  if(NOT address MATCHES "^${octet}\\.${octet}\\.${octet}\\.${octet}$")
    message(FATAL_ERROR "QUILMET_TIME_SERVERS: \"${address}\" is no IPv4 address")
  endif()
  string(APPEND QS_TIME_SERVERS "\"${address}\", ")
endforeach()
if(NOT QUILMET_TIME_PORT MATCHES "^[0-9]+$" OR QUILMET_TIME_PORT LESS 1
   OR QUILMET_TIME_PORT GREATER 65535)
  message(FATAL_ERROR "QUILMET_TIME_PORT must be a port number from 1 to 65535")
endif()

function(quilmet_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(name WEB_ADDRESS CONTACT_ADDRESS BANNER_NOTICE BANNER_CALL RIGHTS_TITLE RIGHTS_LINE
             PRODUCT_RIGHTS_LINE SALE_TITLE SALE_PRICE SALE_BASIS)
  quilmet_c_string(QS_${name} "${QUILMET_${name}}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuilmetSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/QuilmetSettings.h @ONLY)
