# The product's version and identity, in one place. The plug-in's descriptors
# (and through them the version in every saved state), the packages, the
# Windows version resource and moduleinfo.json all take them from here.
# Hosts store the ids in their projects: never change VELTRANO_CLAP_ID or
# VELTRANO_VST3_CLASS_ID.
set(VELTRANO_VERSION 1.2.0)
set(VELTRANO_PRODUCT_NAME "Veltrano Comp")
set(VELTRANO_VENDOR "Veltrano")
set(VELTRANO_DESCRIPTION "Zero-latency, low-CPU compressor with Clean/Punch/Opto/FET circuits, M/S routing, and live GR history")
set(VELTRANO_URL "https://veltrano.com")
set(VELTRANO_EMAIL "support@veltrano.com")
set(VELTRANO_CLAP_ID "com.veltrano.comp")
set(VELTRANO_VST3_CLASS_ID "VeltranoComp0001")  # 16 ASCII bytes
# The library's file name: veltrano_comp.clap, veltrano_comp.vst3, veltrano_comp.dll.
set(VELTRANO_LIBRARY_NAME veltrano_comp)
set(VELTRANO_FILE_DESCRIPTION "${VELTRANO_PRODUCT_NAME} audio plug-in (CLAP and VST3)")
set(VELTRANO_COPYRIGHT "Copyright (C) 2026 ${VELTRANO_VENDOR}")
# The Windows uninstall registry key's name.
set(VELTRANO_WINDOWS_PRODUCT_KEY "VeltranoComp")
