// The line shown where a list has nothing to show.
export function EmptyHint({ title }: { readonly title: string }) {
  return (
    <p className="index-empty">
      <span>{title}</span>
    </p>
  );
}
