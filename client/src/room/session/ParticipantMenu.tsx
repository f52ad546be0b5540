// The menu of one participant: a pop-up on the document body placed by its anchor, with
// keyboard movement between its entries.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { placeParticipantMenu, type Point } from './participantMenuPlacement';

export interface ParticipantMenuEntry {
  readonly key: string;
  readonly label: string;
  readonly onSelect: () => void;
}

export interface ParticipantMenuProps {
  readonly anchor: { readonly element: HTMLElement; readonly point?: Point };
  readonly label: string;
  readonly onClose: () => void;
  readonly entries: readonly ParticipantMenuEntry[];
}

export function ParticipantMenu({ anchor, label, onClose, entries }: ParticipantMenuProps) {
  const menuRef = useRef<HTMLDivElement | null>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return undefined;
    const place = () => {
      if (!anchor.element.isConnected) {
        closeRef.current();
        return;
      }
      const rect = menu.getBoundingClientRect();
      setPosition(
        placeParticipantMenu(
          anchor.element.getBoundingClientRect(),
          { width: rect.width, height: rect.height },
          { width: window.innerWidth, height: window.innerHeight },
          anchor.point,
        ),
      );
    };
    place();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    observer?.observe(menu);
    window.addEventListener('resize', place);
    // A scroll that carries the anchor out of its scrolling container closes the menu.
    const onScroll = (event: Event) => {
      const scroller = event.target;
      if (scroller instanceof Element && scroller.contains(anchor.element)) {
        const box = scroller.getBoundingClientRect();
        const own = anchor.element.getBoundingClientRect();
        if (own.bottom < box.top || own.top > box.bottom) {
          closeRef.current();
          return;
        }
      }
      place();
    };
    document.addEventListener('scroll', onScroll, true);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', place);
      document.removeEventListener('scroll', onScroll, true);
    };
  }, [anchor]);

  // The focus moves in once the menu is placed: a button of a hidden menu cannot take it.
  const placed = position !== null;
  useEffect(() => {
    if (placed)
      menuRef.current?.querySelector<HTMLButtonElement>('button:not(:disabled)')?.focus({ preventScroll: true });
  }, [placed]);

  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (menuRef.current?.contains(target) || anchor.element.contains(target))) return;
      closeRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
  }, [anchor]);

  const onKeyDown = (event: KeyboardEvent) => {
    const buttons = [...(menuRef.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const focus = (i: number) => buttons[(i + buttons.length) % buttons.length]?.focus();
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
      anchor.element.focus();
    } else if (event.key === 'Tab') {
      onClose();
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      focus(at + 1);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      focus(at - 1);
    } else if (event.key === 'Home') {
      event.preventDefault();
      focus(0);
    } else if (event.key === 'End') {
      event.preventDefault();
      focus(buttons.length - 1);
    }
  };

  return createPortal(
    <div
      ref={menuRef}
      className="participant-menu"
      role="menu"
      aria-label={label}
      data-mobile-menu={anchor.element.closest('.local-app[data-mobile]') ? '' : undefined}
      style={{
        position: 'fixed',
        left: position?.left ?? 0,
        top: position?.top ?? 0,
        visibility: position ? 'visible' : 'hidden',
      }}
      onKeyDown={onKeyDown}
    >
      {entries.map((entry) => (
        <button
          key={entry.key}
          type="button"
          role="menuitem"
          onClick={() => {
            onClose();
            entry.onSelect();
          }}
        >
          {entry.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
