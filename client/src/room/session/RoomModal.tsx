// The frame every Room dialog shares: a backdrop that closes on a primary press on itself,
// a modal dialog with a title and a close button.
import type { ReactNode } from 'react';
import './roomSession.css';

export interface RoomModalProps {
  readonly title: string;
  /** The dialog's accessible name when it says more than the title. */
  readonly label?: string;
  readonly closeLabel: string;
  readonly className?: string;
  readonly onClose: () => void;
  readonly children: ReactNode;
}

export function RoomModal({ title, label, closeLabel, className, onClose, children }: RoomModalProps) {
  return (
    <div
      className="modal-backdrop"
      role="presentation"
      onPointerDown={(event) => {
        if (event.button === 0 && event.target === event.currentTarget) onClose();
      }}
    >
      <div
        className={`support-modal room-modal ${className ?? ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={label ?? title}
      >
        <div className="modal-header">
          <h2>{title}</h2>
          <button type="button" className="close-button" aria-label={closeLabel} onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
