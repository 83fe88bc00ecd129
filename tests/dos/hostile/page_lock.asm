; A hostile program for the viewer area: ten bytes found by random programs, on which the
; emulator crashes while it locks a page of translated code.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        db      0x90, 0x90, 0x90, 0x82, 0xEE, 0xA6, 0x10, 0xDF, 0xEB, 0xAE
