# Deployment settings of the update host and the release signer. The public
# key is the base64 of the whole minisign public-key file (152 characters).
set(HALVANE_UPDATE_ORIGIN "https://downloads.halvane.app" CACHE STRING
    "HTTPS origin of the update host (no trailing slash)")
set(HALVANE_UPDATE_PUBLIC_KEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUIzQzlDNTA4REIwMDkzMQpSV1F4Q2JDTlVKdzhtOHUzOHpSSjVLNCs1SmlQekp5NGtlaHdXNm9FZm9nQjAwMTdBekE1aGpQcgo="
    CACHE STRING "Release signer's minisign public key file, base64")
set(HALVANE_UPDATE_MAX_INSTALLER_BYTES 26214400 CACHE STRING "Largest installer a descriptor may announce")
configure_file(${CMAKE_CURRENT_LIST_DIR}/policy_config.h.in ${HALVANE_DESKTOP_GENERATED}/standard_update/policy_config.h @ONLY)
