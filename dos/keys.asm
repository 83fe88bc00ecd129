; KEYS.COM hhhh [hhhh ...]: puts each word, scan code then character in hex (2100 is Alt-F,
; 1579 'y', 011B Esc), into the BIOS keyboard buffer, so that the program run next reads them
; as typed keys. Used by the DOSBox smoke run.
        cpu     8086
        org     0x100

        mov     si, 0x81                ; the command tail
next_word:
        lodsb
        cmp     al, ' '
        je      next_word
        cmp     al, 13
        je      done
        xor     dx, dx
        mov     bl, 4
digit:  cmp     al, 'a'
        jb      upper
        sub     al, 0x20
upper:  sub     al, '0'
        cmp     al, 9
        jbe     value
        sub     al, 7                   ; 'A' to 'F'
value:  mov     cl, 4
        shl     dx, cl
        or      dl, al
        dec     bl
        jz      store
        lodsb
        jmp     short digit
store:  mov     cx, dx
        mov     ah, 0x05                ; store keystroke
        int     0x16
        jmp     short next_word
done:   mov     ax, 0x4C00
        int     0x21
