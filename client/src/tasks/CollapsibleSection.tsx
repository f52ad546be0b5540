// A panel section whose heading button opens and closes it; the open state is its own.
import { useState, type ReactNode } from 'react';

export interface CollapsibleSectionProps {
  readonly title: string;
  readonly children?: ReactNode;
  readonly className?: string;
  readonly defaultOpen?: boolean;
}

export function CollapsibleSection({ title, children, className = '', defaultOpen = true }: CollapsibleSectionProps) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <section className={className ? `${className} collapsible-section` : 'collapsible-section'}>
      <button
        type="button"
        className="accordion-heading"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <span>{title}</span>
        <span aria-hidden="true">{open ? '⌄' : '›'}</span>
      </button>
      {open && <div className="collapsible-content">{children}</div>}
    </section>
  );
}
