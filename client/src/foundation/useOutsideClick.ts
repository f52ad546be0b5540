// Closes a pop-up on any mouse press outside its element.
import { useEffect, type RefObject } from 'react';

export function useOutsideClick(element: RefObject<HTMLElement | null>, onOutside: () => void): void {
  useEffect(() => {
    if (typeof document === 'undefined') return undefined;
    const onMouseDown = (event: MouseEvent) => {
      const inside = element.current !== null && event.target instanceof Node && element.current.contains(event.target);
      if (!inside) onOutside();
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, [element, onOutside]);
}
