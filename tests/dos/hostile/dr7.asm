; A hostile program for the viewer area: a write to a debug register (MOV EAX,1; MOV DR7,EAX),
; on which the emulator writes over its gigabyte of translated code until it crashes; after a
; first character on the screen, so that the terminal has been taken over when it does.
        cpu     8086
        org     ENTRY_OFFSET            ; the viewer's entry point (-D from dos/viewer_area.cmake)

        mov     ax, 0xB800              ; an X at the top left of the colour screen
        mov     es, ax
        mov     byte [es:0], 'X'
        db      0x66, 0xB8, 0x01, 0x00, 0x00, 0x00  ; MOV EAX,1
        db      0x0F, 0x23, 0xF8                    ; MOV DR7,EAX
        jmp     $
